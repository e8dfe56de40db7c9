#pragma once
// Telling a deciphered list from what a wrong password gives.
//
// A list is free text in which digests occur: a header line, a name beside
// each digest, any line ends. A wrong password deciphers to near-random
// bytes, and those are told apart by what text never holds.

#include <cstddef>
#include <string_view>

namespace datafiles {

// Whether deciphered bytes are a list: text without control bytes (tab,
// carriage return and line feed aside) that is UTF-8 or Windows-1252
// (which holds printable Latin-1). A cipher text that ends on a chunk
// border brings the padding of its last block back with the plain text;
// that tail is allowed. An empty text is a list, an empty one: telling
// that apart is the loader's business, and a wrong password practically
// never gives it.
[[nodiscard]] bool isListText(std::string_view plain);

// The length of the padding that deciphering brought back after a plain
// text (a cipher text ending on a chunk border); 0 when there is none. It is
// never part of a list: text appended after it would hold control bytes,
// and the list would no longer be taken for a list.
[[nodiscard]] std::size_t returnedPaddingLength(std::string_view plain);

}  // namespace datafiles
