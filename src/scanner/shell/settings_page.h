#pragma once
// The settings page: what it shows, read from the store, and what each of
// its controls writes when it changes. Setting a control from the store
// runs the same handler as a click, so the first opening in a run writes
// the stored choices again and re-registers the start-up entry and the
// Explorer command when their flags are "1". Beside their registry entries
// the two boxes write what the desktop reads: the start box the user's
// autostart entry, the context-menu box the file managers' folder action
// (platform/desktop_integration.h), both naming the programs of the
// application folder.

#include "platform/write_failure.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct SettingsPageValues {
    // Every file of the application folder's "lang" folder, hidden and
    // system files included, in the folder's listing order.
    std::vector<std::string> languageFiles;
    std::optional<std::size_t> language;  // index into languageFiles; none when not among them
    bool startWithWindows = false;
    std::optional<int> threatOption;  // 0 delete, 1 quarantine, 2 leave; none for another "threatfound"
    bool alwaysUpdate = false;
    bool addMenu = false;
};

SettingsPageValues readSettingsPage();

// The handlers. Each says which value could not be written and why, so
// that the page can tell the user and show what the store still holds.
[[nodiscard]] std::optional<platform::WriteFailure> languageChosen(std::string_view fileName);
[[nodiscard]] std::optional<platform::WriteFailure> startWithWindowsChanged(bool on);
[[nodiscard]] std::optional<platform::WriteFailure> threatOptionChosen(int index);
[[nodiscard]] std::optional<platform::WriteFailure> alwaysUpdateChanged(bool on);
[[nodiscard]] std::optional<platform::WriteFailure> contextMenuChanged(bool on);

}  // namespace shell
