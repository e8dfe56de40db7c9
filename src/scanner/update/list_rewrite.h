#pragma once
// Writing the updated lists back enciphered, both at once on helper
// threads while the window keeps answering. Each file is replaced whole
// (a new file beside it, then a rename): a crash or a full disk leaves it
// old or new, never cut short.

#include "platform/crypto.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace update {

struct ListRewrite {
    std::string file;   // Windows path of "data.sig" or "data2.sig"
    std::string plain;  // what it is to hold, deciphered
    // The digest of the enciphered bytes the file held when its text was
    // read, and the length of that text (which plain starts with): while
    // the file still holds those bytes, its whole chunks are kept and only
    // the rest is enciphered.
    std::optional<platform::Sha256Digest> current;
    std::size_t unchangedPlain = 0;
    bool written = false;
    std::string failure;  // why it was not written
    // The digest of the enciphered bytes written, which the list cache
    // binds an entry to; none when it could not be taken.
    std::optional<platform::Sha256Digest> enciphered;
};

// Writes every rewrite; progress gets the share of all bytes enciphered so
// far (0 to 100), pump runs between the checks.
void rewriteLists(std::vector<ListRewrite>& rewrites, const std::function<void()>& pump,
                  const std::function<void(int)>& progress);

}  // namespace update
