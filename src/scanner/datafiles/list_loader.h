#pragma once
// Loading the signature lists at start-up.

#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/ez_crypto_api.h"
#include "scanner/datafiles/list_cache.h"
#include "scanner/engine/signature_lists.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datafiles {

// Why one list is unusable.
struct ListProblem {
    std::string fileName;  // "data.sig" or "data2.sig"
    int code = CryptOk;    // the cipher's failure code; CryptOk: the list holds nothing but spaces
    std::string text;      // the cipher's failure text
};

// The lists that cannot be used, clean list first.
struct ListLoadFailure {
    std::vector<ListProblem> lists;

    // "data2.sig: Error decrypting File (1012)", one part a list, joined by "; ".
    std::string describe() const;
};

// Deciphers "data.sig" (clean list) and "data2.sig" (threat list) of the
// application folder in memory, one thread each, and reads "safe.sig"; the
// files are left exactly as they are. With a cache, a list whose file is
// byte for byte the one an entry was built from is taken from the entry,
// and a list deciphered anew is stored in it in the background; the answers
// are the same either way. The calling thread runs pump while it waits. The
// lists change only when the loading is over. Returns nullopt when both
// lists hold text, else what is wrong with them (a list that is missing,
// cannot be deciphered, or holds nothing but spaces is unusable).
[[nodiscard]] std::optional<ListLoadFailure> loadLists(std::string_view appFolder, engine::SignatureLists& lists,
                                                       const Pump& pump = {}, ListCache* cache = nullptr);

}  // namespace datafiles
