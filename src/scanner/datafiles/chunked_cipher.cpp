/*
 * Both directions run through cipherChunks: whole 1000-byte chunks as chained non-final steps,
 * pumping between them, then the rest as one final step. encipherAfter reuses the cipher text of
 * an earlier prefix and resumes the chain from its last block.
 */
#include "scanner/datafiles/chunked_cipher.h"

#include <span>

namespace datafiles {

namespace {

// Converts bytes[from, end) of a text whose chunks start at 0.
bool cipherChunks(std::string& bytes, platform::TripleDes112Key& key, const Pump& pump, bool encrypting,
                  std::size_t from = 0)
{
    // For example, 2500 bytes give chunks 2000, with steps at 0 and 1000 and a final step over the
    // last 500. 1000 bytes give 0, so the whole text is one final step, and 3000 bytes give 3000
    // with no final step.
    std::size_t chunks = bytes.size() > kChunkLength ? bytes.size() / kChunkLength * kChunkLength : 0;
    for (std::size_t at = from; at < chunks; at += kChunkLength) {
        auto chunk = std::span(bytes).subspan(at, kChunkLength);
        if (!(encrypting ? key.encrypt(chunk) : key.decrypt(chunk)))
            return false;
        if (pump)
            pump();
    }
    if (chunks != 0 && chunks == bytes.size())
        return true;
    return encrypting ? key.encryptFinal(bytes, chunks) : key.decryptFinal(bytes, chunks);
}

}  // namespace

bool encipherChunks(std::string& bytes, platform::TripleDes112Key& key, const Pump& pump)
{
    return cipherChunks(bytes, key, pump, true);
}

bool decipherChunks(std::string& bytes, platform::TripleDes112Key& key, const Pump& pump)
{
    return cipherChunks(bytes, key, pump, false);
}

bool encipherAfter(std::string& bytes, std::string_view unchangedCipher, std::size_t unchangedPlain,
                   platform::TripleDes112Key& key, const Pump& pump)
{
    // Only the whole chunks of a text longer than one chunk were enciphered
    // as non-final steps.
    const std::size_t kept = unchangedPlain > kChunkLength ? unchangedPlain / kChunkLength * kChunkLength : 0;
    // For example, unchangedPlain 2500 keeps 2000 bytes of the old cipher text, resumes from its
    // block at 1992 and enciphers from 2000 on. Kept 0 means the whole text is enciphered anew.
    if (kept == 0 || kept > bytes.size() || unchangedCipher.size() < kept)
        return kept == 0 && encipherChunks(bytes, key, pump);
    if (!key.continueEncryptionAfter(
            std::span<const char, platform::TripleDes112Key::kBlockSize>(unchangedCipher.data() + kept - 8, 8)))
        return false;
    bytes.replace(0, kept, unchangedCipher.substr(0, kept));
    return cipherChunks(bytes, key, pump, true, kept);
}

}  // namespace datafiles
