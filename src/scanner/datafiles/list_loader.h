#pragma once
// Loading the signature lists at start-up.

#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/engine/signature_lists.h"

#include <optional>
#include <string>
#include <string_view>

namespace datafiles {

// Deciphers "data.sig" (clean list) and "data2.sig" (threat list) of the
// application folder in memory, one thread each, and reads "safe.sig"; the
// files are left exactly as they are. The calling thread runs pump while it
// waits. The lists change only when the loading is over. Returns nullopt
// when both lists hold text, else what is wrong with them (a list that is
// missing, cannot be deciphered, or holds nothing but spaces is unusable).
std::optional<std::string> loadLists(std::string_view appFolder, engine::SignatureLists& lists, const Pump& pump = {});

}  // namespace datafiles
