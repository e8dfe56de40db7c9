/*
 * Writes the user's autostart override for a desktop file id. disableAutostartEntry checks the id,
 * makes the autostart folder, and then either rewrites an existing override through withHidden or
 * writes a minimal new entry, in a single write that replaces the file.
 */
#include "scanner/response/autostart_override.h"

#include "platform/files.h"
#include "platform/startup_programs.h"
#include "platform/text.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace response {

namespace {

bool isGroupHeader(std::string_view line)
{
    return line.starts_with('[');
}

// The entry's text with Hidden=true in its [Desktop Entry] group, every
// other line kept.
std::string withHidden(std::string_view text)
{
    // Walks the text line by line. inEntry tracks whether the current group is [Desktop Entry],
    // and written makes sure Hidden=true is emitted once. An existing Hidden line in that group is
    // replaced in place; otherwise the line goes just before the next group header, or at the end.
    // Text without that group gets the group appended.
    std::string result;
    bool inEntry = false, written = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (isGroupHeader(line)) {
            if (inEntry && !written) {
                result += "Hidden=true\n";
                written = true;
            }
            inEntry = platform::trimBlanks(line) == "[Desktop Entry]";
        } else if (inEntry && platform::trimBlanks(line.substr(0, line.find('='))) == "Hidden") {
            if (!written)
                result += "Hidden=true\n";
            written = true;
            continue;
        }
        result.append(line) += '\n';
    }
    if (!written)
        result += inEntry ? "Hidden=true\n" : "[Desktop Entry]\nHidden=true\n";
    return result;
}

}  // namespace

bool disableAutostartEntry(std::string_view desktopId)
{
    // Rejects ids with a slash or a leading dot, so the override always lands directly in the
    // autostart folder.
    if (!desktopId.ends_with(".desktop") || desktopId.find('/') != std::string_view::npos || desktopId.starts_with('.'))
        return false;
    std::optional<fs::path> folder = platform::userAutostartFolder();
    if (!folder)
        return false;
    std::error_code ec;
    fs::create_directories(*folder, ec);
    const fs::path file = *folder / std::string(desktopId);
    const std::string override = platform::toWindowsPath(file);
    std::optional<std::string> existing = platform::readWholeFile(override);
    // The user's own entry is rewritten, never replaced unread.
    if (!existing && fs::exists(file, ec))
        return false;
    // A new entry's Name is the id without its 8-byte ".desktop" suffix: "tracker.desktop" gives
    // Name=tracker.
    std::string text = existing ? withHidden(*existing)
                                : "[Desktop Entry]\nType=Application\nName="
            + std::string(desktopId.substr(0, desktopId.size() - 8)) + "\nHidden=true\n";
    return platform::writeFileReplacing(override, text) == platform::ReplaceResult::Written;
}

}  // namespace response
