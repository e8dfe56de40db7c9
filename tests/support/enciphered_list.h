#pragma once
// Bytes as the vendor's pieces and the lists hold them: enciphered as the
// list store enciphers a list.

#include "platform/crypto.h"
#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/list_store.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

inline std::string enciphered(std::string plain)
{
    auto key = platform::TripleDes112Key::derive(platform::md5(datafiles::listPassword()));
    if (!key || !datafiles::encipherChunks(plain, *key, {})) {
        std::fputs("the list could not be enciphered\n", stderr);
        std::abort();
    }
    return plain;
}

}  // namespace testing_support
