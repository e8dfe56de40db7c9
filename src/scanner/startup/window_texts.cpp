/*
 * Builds the caption list for one window by walking every language key and its targets. A target
 * counts only if it names that window and its readers mask shares a bit with reader. Each key's
 * text is composed with a detail chosen by the target's composition.
 */
#include "scanner/startup/window_texts.h"

#include "scanner/shell/language.h"
#include "scanner/shell/settings.h"
#include "scanner/startup/information_panel.h"
#include "scanner/startup/program_version.h"

namespace startup {

namespace {

// Count compositions show the stored Threats setting on "Label20" and filesScanned on any other
// control; unlisted compositions get an empty detail.
std::string detailFor(const shell::CaptionTarget& target, int filesScanned)
{
    switch (target.composition) {
    case shell::Composition::TextThenVersion:
        return programVersion();
    case shell::Composition::TextThenDataDate:
        return databaseDate();
    case shell::Composition::TextThenCount:
        return target.control == "Label20" ? std::to_string(shell::readSettingNumber(shell::Setting::Threats))
                                           : std::to_string(filesScanned);
    default:
        return {};
    }
}

std::vector<Caption> windowCaptions(const std::string& languageFile, std::string_view window, shell::Reader reader,
                                    int filesScanned)
{
    std::vector<Caption> captions;
    for (const shell::LanguageKey& key : shell::languageKeys()) {
        std::string text;
        bool read = false;
        for (const shell::CaptionTarget& target : key.targets) {
            if (target.window != window || (target.readers & reader) == 0)
                continue;
            // A key with no matching target never reads the file; several matching targets share
            // one read.
            if (!read) {
                text = shell::languageText(languageFile, shell::kWindowTextsSection, key.key);
                read = true;
            }
            captions.push_back({std::string(target.control), target.index, target.column,
                                shell::composeCaption(target.composition, text, detailFor(target, filesScanned))});
        }
    }
    return captions;
}

}  // namespace

std::vector<Caption> mainWindowCaptions(const std::string& languageFile, shell::Reader reader, int filesScanned)
{
    return windowCaptions(languageFile, "Form6", reader, filesScanned);
}

std::vector<Caption> threatPopupCaptions(const std::string& languageFile, shell::Reader reader)
{
    // The pop-up passes 0, so any count caption not on "Label20" shows "0".
    return windowCaptions(languageFile, "Form9", reader, 0);
}

}  // namespace startup
