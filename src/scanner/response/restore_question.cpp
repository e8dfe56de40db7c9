#include "scanner/response/restore_question.h"

#include "scanner/shell/language.h"
#include "scanner/shell/language_keys.h"

namespace response {

namespace {

// A window text of the current language; its English text when the
// language file lacks it, so that the question is never asked blank.
std::string windowText(std::string_view key)
{
    std::string text = shell::languageText(shell::currentLanguageFile(), shell::kWindowTextsSection, key);
    if (!text.empty())
        return text;
    for (const shell::LanguageKey& entry : shell::languageKeys()) {
        if (entry.key == key)
            return std::string(entry.englishText);
    }
    return {};
}

}  // namespace

RestoreQuestion restoreQuestion(std::string_view path)
{
    return {windowText("230") + "\n" + std::string(path) + "\n" + windowText("231"), windowText("232"),
            windowText("233")};
}

}  // namespace response
