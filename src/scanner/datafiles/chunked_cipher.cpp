#include "scanner/datafiles/chunked_cipher.h"

#include <span>

namespace datafiles {

namespace {

bool cipherChunks(std::string& bytes, platform::TripleDes112Key& key, const Pump& pump, bool encrypting)
{
    std::size_t chunks = bytes.size() > kChunkLength ? bytes.size() / kChunkLength * kChunkLength : 0;
    for (std::size_t at = 0; at < chunks; at += kChunkLength) {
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

}  // namespace datafiles
