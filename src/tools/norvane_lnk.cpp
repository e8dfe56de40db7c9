// norvane-lnk: prints for each shortcut file the local base path that the
// removable-drive guard reads from it, or why it has none, so that a
// stick's shortcuts can be inspected from a terminal without opening them.

#include "platform/files.h"
#include "scanner/protection/shortcut_target.h"
#include "tools/guarded_main.h"
#include "tools/output_text.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// Status 1 means at least one argument had no shell link header or could not be read.
constexpr int kExitNoShortcut = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = "usage: norvane-lnk FILE...\n"
                               "\n"
                               "Prints for each shortcut (.lnk) file the local base path of its target as\n"
                               "the removable-drive guard reads it, or why it has none. A target naming\n"
                               "cmd.exe, shell32.dll, rundll32.exe or shell32.exe is marked: the guard\n"
                               "deletes such a shortcut from the root of a stick. Control characters and\n"
                               "bytes that are not UTF-8 are shown as \\xNN.\n"
                               "\n"
                               "Exit status: 0 every file is a shortcut, 1 a file is none (it cannot be\n"
                               "read, or does not start with the shell link header), 2 a wrong call.\n";

// Each gap gets its own sentence. The return after the switch covers any value outside the four
// cases.
std::string_view gapText(protection::TargetGap gap)
{
    using protection::TargetGap;
    switch (gap) {
    case TargetGap::Unreadable:
        return "cannot be read";
    case TargetGap::NoIdListSize:
        return "no local base path: the file ends before the size of the target's ID list";
    case TargetGap::NoBasePathOffset:
        return "no local base path: the file ends before the link info's base path offset";
    case TargetGap::OffsetBeyondEnd:
        return "no local base path: it would start past the end of the file";
    }
    return "no local base path";
}

// One line for a file; false when the file is no shortcut.
bool describe(const char* argument)
{
    // A path already in Windows form is used as given; any other path is made absolute first, so
    // toWindowsPath receives a full path.
    const std::string windowsPath = platform::isWindowsPath(argument)
        ? std::string(argument)
        : platform::toWindowsPath(std::filesystem::absolute(argument));
    const protection::ShortcutTarget target = protection::readShortcutFile(windowsPath);
    std::string line = tools::printable(argument) + ": ";
    // Only the link header decides the exit status. A file with a readable base path but no header
    // still counts as no shortcut.
    const bool shortcut = target.hasLinkHeader;
    // An unreadable file gets this line alone: there is nothing to parse.
    if (target.gap == protection::TargetGap::Unreadable) {
        line += "not a shortcut: it cannot be read";
    } else {
        // A file without the header is still parsed as a shortcut, and its result follows this
        // note.
        if (!shortcut)
            line += "not a shortcut (no shell link header); read as one, ";
        if (target.gap) {
            line += gapText(*target.gap);
        } else {
            line += tools::printable(target.localBasePath);
            if (target.cutShort)
                line += " (cut short: no end before the end of the file)";
            // The mark is added whenever startsLauncher holds for the base path.
            if (protection::startsLauncher(target.localBasePath))
                line += " (the guard quarantines this shortcut)";
        }
    }
    std::printf("%s\n", line.c_str());
    return shortcut;
}

}  // namespace

int main(int argc, char** argv)
{
    return tools::runGuarded("norvane-lnk", [&] {
        // --help counts only when it is the sole argument; next to other arguments it is taken as
        // a file name.
        if (argc == 2 && std::string_view(argv[1]) == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argc < 2) {
            std::fputs(kUsage, stderr);
            return kExitUsage;
        }
        bool allShortcuts = true;
        for (int i = 1; i < argc; ++i)
            allShortcuts = describe(argv[i]) && allShortcuts;
        return allShortcuts ? 0 : kExitNoShortcut;
    });
}
