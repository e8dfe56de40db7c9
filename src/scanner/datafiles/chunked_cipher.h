#pragma once
// The chunked cipher of the enciphered file store.
//
// A file longer than one chunk is enciphered as whole 1000-byte chunks with
// the chain running on, then its remainder as the final, padded block; a
// file of at most one chunk is one final block. So a plain file longer than
// a chunk whose length is a multiple of 1000 keeps its length, and on
// deciphering, a cipher text that ends on a chunk border is taken as whole
// chunks: the padding of a plain text that left 992 to 999 bytes after its
// last chunk comes back with it.

#include "platform/crypto.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace datafiles {

// Runs pending window messages between chunks.
using Pump = std::function<void()>;

constexpr std::size_t kChunkLength = 1000;

// In place; false when a cipher step fails (the bytes are then garbage).
bool encipherChunks(std::string& bytes, platform::TripleDes112Key& key, const Pump& pump);
bool decipherChunks(std::string& bytes, platform::TripleDes112Key& key, const Pump& pump);

// A text longer than a chunk that starts with one enciphered before: the
// whole chunks of that one keep their cipher text, and only the rest is
// enciphered, the chain going on from their last block. unchangedPlain is
// the length of the earlier text (its last chunk, if not whole, was its
// final block and is enciphered anew); unchangedCipher is its cipher text.
// False when a cipher step fails or the earlier cipher text is too short.
bool encipherAfter(std::string& bytes, std::string_view unchangedCipher, std::size_t unchangedPlain,
                   platform::TripleDes112Key& key, const Pump& pump);

}  // namespace datafiles
