#include "scanner/shell/settings_page.h"

#include "platform/files.h"
#include "platform/text.h"
#include "scanner/shell/settings.h"

namespace shell {

namespace {

bool isOn(Setting setting)
{
    return readSettingNumber(setting) == 1;
}

}  // namespace

SettingsPageValues readSettingsPage()
{
    SettingsPageValues values;
    for (const platform::FolderEntry& entry : platform::listFolder(platform::applicationFolder() + "\\lang", "*")) {
        if (!entry.isDirectory)
            values.languageFiles.push_back(entry.name);
    }
    std::string language = platform::lowerCase(readSetting(Setting::Language));
    for (std::size_t i = 0; i < values.languageFiles.size(); ++i) {
        if (platform::lowerCase(values.languageFiles[i]) == language) {
            values.language = i;
            break;
        }
    }
    values.startWithWindows = isOn(Setting::StartWithWindows);
    if (std::optional<ThreatAction> action = threatAction())
        values.threatOption = static_cast<int>(*action) - 1;
    values.alwaysUpdate = isOn(Setting::AlwaysUpdate);
    values.addMenu = isOn(Setting::AddMenu);
    return values;
}

void languageChosen(std::string_view fileName)
{
    (void)writeSetting(Setting::Language, fileName);
}

void startWithWindowsChanged(bool on)
{
    (void)setStartWithWindows(on);
}

void threatOptionChosen(int index)
{
    (void)writeSettingNumber(Setting::ThreatFound, index + 1);
}

void alwaysUpdateChanged(bool on)
{
    (void)writeSetting(Setting::AlwaysUpdate, on ? "1" : "0");
}

void contextMenuChanged(bool on)
{
    (void)setFolderCommand(on);
}

}  // namespace shell
