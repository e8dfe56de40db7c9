#pragma once
// Disabling a desktop autostart entry the freedesktop way: the user's own
// entry of the same desktop file id ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) says Hidden=true, which hides every entry of that id
// from the session's autostart. The entry's own file is left as it is.

#include <string_view>

namespace response {

// Writes or updates the user's override of the entry with this desktop file
// id ("tracker.desktop"); false for an id that is not a plain .desktop file
// name, or when the override could not be written.
[[nodiscard]] bool disableAutostartEntry(std::string_view desktopId);

}  // namespace response
