/*
 * Builds what the settings page shows and handles its controls. readSettingsPage lists the
 * language files, finds the stored language among them without regard to case, and turns the
 * threat action into a zero-based option index. Each handler stores its setting first and stops at
 * a failure there; the two box handlers then change both the registry entry and the desktop's
 * entry. When both of those fail, the desktop's failure is the one reported.
 */
#include "scanner/shell/settings_page.h"

#include "platform/desktop_integration.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scanner/shell/settings.h"

namespace shell {

namespace {

// A program of the application folder as the desktop starts it.
std::filesystem::path program(std::string_view name)
{
    // resolvePath is tried first; when it gives nothing the path is mapped, and when that fails
    // too the bare program name is used.
    const std::string windowsPath = platform::applicationFolder() + "\\" + std::string(name);
    if (auto found = platform::resolvePath(windowsPath))
        return *found;
    return platform::mapPath(windowsPath).value_or(std::filesystem::path(name));
}

}  // namespace

SettingsPageValues readSettingsPage()
{
    SettingsPageValues values;
    // Folders are skipped; files keep the order the listing gives.
    for (const platform::FolderEntry& entry : platform::listFolder(platform::applicationFolder() + "\\lang", "*")) {
        if (!entry.isDirectory)
            values.languageFiles.push_back(entry.name);
    }
    // Both sides are lowercased, so a stored "English.ini" finds the file "english.ini".
    std::string language = platform::lowerCase(readSetting(Setting::Language));
    for (std::size_t i = 0; i < values.languageFiles.size(); ++i) {
        if (platform::lowerCase(values.languageFiles[i]) == language) {
            // The first matching file wins.
            values.language = i;
            break;
        }
    }
    values.startWithWindows = readSettingTicked(Setting::StartWithWindows);
    if (std::optional<ThreatAction> action = threatAction())
        values.threatOption = static_cast<int>(*action) - 1;
    values.alwaysUpdate = readSettingTicked(Setting::AlwaysUpdate);
    values.addMenu = readSettingTicked(Setting::AddMenu);
    return values;
}

std::optional<platform::WriteFailure> languageChosen(std::string_view fileName)
{
    return storeSetting(Setting::Language, fileName);
}

std::optional<platform::WriteFailure> startWithWindowsChanged(bool on)
{
    // The flag is stored first; when that fails, neither the Run entry nor the desktop entry is
    // touched.
    if (auto failure = storeSetting(Setting::StartWithWindows, on ? "1" : "0"))
        return failure;
    // The desktop's entry changes even when the registry's cannot: it is
    // what starts the scanner at login here.
    const bool entry = setStartWithWindows(on);
    if (auto failure = platform::setSessionAutostart(on, program("norvaneantimalware.exe")))
        return failure;
    if (!entry)
        return platform::WriteFailure{"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                      "the start-up entry could not be changed"};
    return std::nullopt;
}

std::optional<platform::WriteFailure> threatOptionChosen(int index)
{
    // The index is zero-based and the store one-based: index 1 is stored as "2", quarantine. The
    // index is not checked.
    return storeSetting(Setting::ThreatFound, std::to_string(index + 1));
}

std::optional<platform::WriteFailure> alwaysUpdateChanged(bool on)
{
    return storeSetting(Setting::AlwaysUpdate, on ? "1" : "0");
}

std::optional<platform::WriteFailure> contextMenuChanged(bool on)
{
    // Same order as startWithWindowsChanged; setFolderCommand then writes "addmenu" a second time.
    if (auto failure = storeSetting(Setting::AddMenu, on ? "1" : "0"))
        return failure;
    // Likewise the file managers' actions, whatever the registry does.
    const bool command = setFolderCommand(on);
    if (auto failure = platform::setFolderActions(on, program("norvaneserv.exe")))
        return failure;
    if (!command)
        return platform::WriteFailure{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Directory\\shell",
                                      "the folder command could not be changed"};
    return std::nullopt;
}

}  // namespace shell
