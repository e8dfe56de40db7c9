#pragma once
// The question a restore asks when another file is at the path a
// quarantined file goes back to: keep both, or cancel that file's restore.
// Its texts are window texts of the current language.

#include <string>
#include <string_view>

namespace response {

struct RestoreQuestion {
    std::string text;      // what is at stake, with the path on a line of its own
    std::string keepBoth;  // the caption of the answer that keeps both files
    std::string cancel;    // the caption of the answer that cancels (the default)
};

RestoreQuestion restoreQuestion(std::string_view path);

}  // namespace response
