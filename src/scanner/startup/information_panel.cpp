/*
 * Fills the main page's information panel from the stored settings, the language file's window
 * texts and the change time of "data.sig". informationPanel reads everything anew at each call,
 * with fallback text for a blank last scan; lastUpdateAtStart serves the start-up display only.
 * databaseDate turns the file's time into the user's short date format, and gives empty text when
 * the file cannot be found or read.
 */
#include "scanner/startup/information_panel.h"

#include "platform/dates.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scanner/shell/language.h"
#include "scanner/shell/language_keys.h"
#include "scanner/shell/settings.h"

#include <chrono>
#include <filesystem>

namespace startup {

namespace {

std::string windowText(const std::string& languageFile, std::string_view key)
{
    return shell::languageText(languageFile, shell::kWindowTextsSection, key);
}

}  // namespace

InformationPanel informationPanel(const std::string& languageFile)
{
    InformationPanel panel;
    panel.lastScan = shell::readSetting(shell::Setting::LastScan);
    // Text made only of spaces counts as blank; any other stored text is kept as it is, untrimmed.
    if (platform::trimSpaces(panel.lastScan).empty())
        panel.lastScan = "First Time Scan";
    panel.threats = shell::composeCaption(shell::Composition::TextThenCount, windowText(languageFile, "010"),
                                          std::to_string(shell::readSettingNumber(shell::Setting::Threats)));
    // Unlike lastUpdateAtStart, a blank value is kept blank here.
    panel.lastUpdate = shell::readSetting(shell::Setting::LastUpdate);
    panel.database =
        shell::composeCaption(shell::Composition::TextThenDataDate, windowText(languageFile, "012"), databaseDate());
    return panel;
}

std::string lastUpdateAtStart(const std::string& stored)
{
    return platform::trimSpaces(stored).empty() ? std::string("-") : stored;
}

std::string databaseDate()
{
    std::optional<std::filesystem::path> file = platform::resolvePath(platform::applicationFolder() + "\\data.sig");
    std::error_code error;
    if (!file)
        return {};
    // The error_code form reports failure through error instead of throwing.
    auto changed = std::filesystem::last_write_time(*file, error);
    if (error)
        return {};
    // Written as "last scan" is, in the user's format.
    return platform::shortDateTime(std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(changed)));
}

}  // namespace startup
