// The autostart entry and the file-manager actions of the user's desktop.

#include "platform/desktop_integration.h"

#include "platform/posix/descriptors.h"
#include "platform/regular_file.h"

#include <QDomDocument>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The icon name that the autostart entry, the folder entry, the service menu and the custom action
// all name.
constexpr std::string_view kIcon = "norvane-antimalware";
// Names both the folder entry's file and the service menu's file, and is the unique-id by which
// setCustomAction later finds its own custom actions to replace or remove them.
constexpr std::string_view kActionId = "norvane-scan-folder";
// The actions file of Xfce's file manager is a few kilobytes.
constexpr std::size_t kMaxActionsBytes = 4 << 20;

// An unset variable and an empty one are treated alike, so a caller falls back to its default in
// both cases; for example, XDG_CONFIG_DIRS="" gives /etc/xdg.
const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

// Uses the variable only when it holds an absolute path, else HOME joined with underHome. For
// example, with XDG_CONFIG_HOME unset and HOME=/home/u, the result is /home/u/.config. The result
// is nullopt when neither is absolute, and callers report that as having no home folder.
std::optional<fs::path> baseFolder(const char* variable, const char* underHome)
{
    if (const char* base = environment(variable); base && *base == '/')
        return fs::path(base);
    if (const char* home = environment("HOME"); home && *home == '/')
        return fs::path(home) / underHome;
    return std::nullopt;
}

// Pairs the path's text with the generic-category message for an error number, such as the text
// for ENOENT.
WriteFailure failure(const fs::path& target, int error)
{
    return {target.string(), std::generic_category().message(error)};
}

// Missing parent folders are created first, so a first autostart entry also gets its autostart
// folder. A failure at that step names the folder rather than the file. A nonzero result from
// replaceWhole is taken as the error number.
std::optional<WriteFailure> writeFile(const fs::path& target, std::string_view content, unsigned mode)
{
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        return failure(target.parent_path(), ec.value());
    if (const int error = replaceWhole(target, content, mode))
        return failure(target, error);
    return std::nullopt;
}

std::optional<WriteFailure> removeFile(const fs::path& target)
{
    // ENOENT counts as success, so turning off an entry that was never written is not a failure;
    // errno is read only when unlink failed.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        return failure(target, errno);
    return std::nullopt;
}

// A text in single quotes for the shell and for the quoting rules that
// Xfce's file manager applies to a command.
std::string singleQuoted(std::string_view text)
{
    // Each single quote closes the quoting, adds an escaped quote and reopens it, so "it's"
    // becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Exec holds only the quoted program with no field codes, so the entry started at login runs the
// program with no arguments.
std::string autostartEntry(const fs::path& program)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Norvane Anti Malware Scanner\n"
           "Comment=Starts the scanner in the notification area\n"
           "Exec="
        + desktopExecArgument(program.string())
        + "\n"
          "Icon="
        + std::string(kIcon)
        + "\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
}

// The %f stays outside the quoted program so that the desktop replaces it with the chosen folder;
// NoDisplay keeps the entry out of menus.
std::string folderDesktopEntry(const fs::path& program)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name="
        + std::string(kFolderActionName)
        + "\n"
          "Comment=Scan this folder for threats\n"
          "Exec="
        + desktopExecArgument(program.string())
        + " %f\n"
          "Icon="
        + std::string(kIcon)
        + "\n"
          "MimeType=inode/directory;\n"
          "NoDisplay=true\n"
          "Terminal=false\n";
}

// Actions names the scanFolder group, whose Name, Icon and Exec make the menu item; MimeType
// limits it to folders.
std::string serviceMenu(const fs::path& program)
{
    return "[Desktop Entry]\n"
           "Type=Service\n"
           "MimeType=inode/directory;\n"
           "Actions=scanFolder;\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
           "X-KDE-Priority=TopLevel\n"
           "\n"
           "[Desktop Action scanFolder]\n"
           "Name="
        + std::string(kFolderActionName)
        + "\n"
          "Icon="
        + std::string(kIcon)
        + "\n"
          "Exec="
        + desktopExecArgument(program.string()) + " %f\n";
}

// GNOME's file manager lists the chosen items' full paths in
// NAUTILUS_SCRIPT_SELECTED_FILE_PATHS, one a line, and gives their bare
// names as arguments, relative to the folder on show. The program takes one
// folder a run, after "--" so that no name is taken for an option.
std::string script(const fs::path& program)
{
    // The program path is single-quoted into a variable, so any character survives the shell. The
    // here-document feeds the chosen paths to read -r one line at a time, and empty lines are
    // skipped. Each run reads /dev/null, so the scanner cannot swallow the rest of the list from
    // the loop's input. Without that variable, relative names are joined to PWD, and with no names
    // the folder on show is scanned. status keeps the exit status of the last failing run.
    return "#!/bin/sh\n"
           "# "
        + std::string(kFolderActionName)
        + ": hands every chosen folder (else the one on show) to the scanner.\n"
          "program="
        + singleQuoted(program.string())
        + "\n"
          "status=0\n"
          "if [ -n \"$NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\" ]; then\n"
          "    while IFS= read -r item; do\n"
          "        [ -n \"$item\" ] || continue\n"
          "        \"$program\" -- \"$item\" </dev/null || status=$?\n"
          "    done <<EOF\n"
          "$NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\n"
          "EOF\n"
          "    exit $status\n"
          "fi\n"
          "[ $# -gt 0 ] || set -- \"$PWD\"\n"
          "for item in \"$@\"; do\n"
          "    case $item in\n"
          "    /*) ;;\n"
          "    *) item=$PWD/$item ;;\n"
          "    esac\n"
          "    \"$program\" -- \"$item\" || status=$?\n"
          "done\n"
          "exit $status\n";
}

// The user's actions file, else the system's default one that it replaces
// once it exists, else none.
std::optional<std::string> currentActions(const fs::path& own)
{
    // The user's own file comes first, then Thunar/uca.xml under each absolute entry of
    // XDG_CONFIG_DIRS (default /etc/xdg). For example, "/etc/xdg:rel:/opt/x" adds
    // /etc/xdg/Thunar/uca.xml and /opt/x/Thunar/uca.xml, and skips rel.
    std::vector<fs::path> candidates{own};
    const char* dirs = environment("XDG_CONFIG_DIRS");
    std::string_view list = dirs ? dirs : "/etc/xdg";
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view dir = list.substr(0, colon);
        // For the last entry, colon is npos: substr(0, npos) took the whole rest, and the emptied
        // list ends the loop.
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
        if (!dir.empty() && dir.front() == '/')
            candidates.push_back(fs::path(dir) / "Thunar" / "uca.xml");
    }
    // The first candidate read without failure wins.
    for (const fs::path& candidate : candidates) {
        RegularFileRead read = readRegularFile(candidate, kMaxActionsBytes);
        if (!read.failure)
            return std::move(read.bytes);
    }
    return std::nullopt;
}

// With empty text the element gets no child, so it is written as an empty element.
QDomElement textElement(QDomDocument& document, const QString& name, const QString& text)
{
    QDomElement element = document.createElement(name);
    if (!text.isEmpty())
        element.appendChild(document.createTextNode(text));
    return element;
}

// The unique-id of kActionId is what setCustomAction matches on a later run. The command
// single-quotes the program and appends %f, and patterns "*" matches every name.
QDomElement customAction(QDomDocument& document, const fs::path& program)
{
    QDomElement action = document.createElement("action");
    action.appendChild(textElement(document, "icon", QString::fromUtf8(kIcon.data(), qsizetype(kIcon.size()))));
    action.appendChild(textElement(document, "name",
                                   QString::fromUtf8(kFolderActionName.data(), qsizetype(kFolderActionName.size()))));
    action.appendChild(textElement(document, "submenu", {}));
    action.appendChild(
        textElement(document, "unique-id", QString::fromUtf8(kActionId.data(), qsizetype(kActionId.size()))));
    action.appendChild(
        textElement(document, "command", QString::fromStdString(singleQuoted(program.string()) + " %f")));
    action.appendChild(textElement(document, "description", "Scan this folder for threats"));
    action.appendChild(textElement(document, "range", {}));
    action.appendChild(textElement(document, "patterns", "*"));
    action.appendChild(document.createElement("directories"));
    return action;
}

std::optional<WriteFailure> setCustomAction(bool on, const fs::path& file, const fs::path& program)
{
    std::optional<std::string> text = currentActions(file);
    // With no file anywhere, turning the action off has nothing to remove, so no file is created.
    if (!text && !on)
        return std::nullopt;
    QDomDocument document;
    if (!text) {
        // With no file, the work starts from an empty list. When a system default was read, it is
        // the base instead, so the user's new copy keeps its actions.
        text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions/>\n";
    }
    // A file that fails to parse, or whose root is not actions, is reported and never overwritten.
    if (!document.setContent(QByteArray::fromStdString(*text)) || document.documentElement().tagName() != "actions")
        return WriteFailure{file.string(), "it is not a list of custom actions, and is left as it is"};

    QDomElement actions = document.documentElement();
    bool changed = false;
    // The next sibling is taken before the removal, which detaches the current element. Every
    // action with our id goes, so duplicates and an old command path do not linger.
    for (QDomElement action = actions.firstChildElement("action"); !action.isNull();) {
        QDomElement next = action.nextSiblingElement("action");
        if (action.firstChildElement("unique-id").text().toStdString() == kActionId) {
            actions.removeChild(action);
            changed = true;
        }
        action = next;
    }
    // Turning the action on always rewrites the file, so a changed program path replaces the old
    // command.
    if (on) {
        actions.appendChild(customAction(document, program));
        changed = true;
    }
    // Turning off with none of our actions present leaves the user's file unwritten and does not
    // copy the system default there.
    if (!changed)
        return std::nullopt;
    return writeFile(file, document.toByteArray(2).toStdString(), 0644);
}

}  // namespace

// Two layers apply in the order the reader undoes them: the string escapes, then shell-style
// quoting inside double quotes. For example, "$" is written as \\$, the string rules turn that
// into \$, and the quoting gives $. A backslash becomes four, then two, then one. "%" is doubled
// for the field codes, and line breaks become escapes so that the value stays on one line.
std::string desktopExecArgument(std::string_view text)
{
    std::string argument = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            argument += "\\\\";  // the quoting rules' backslash, itself escaped for the string rules
            argument += c;
            break;
        case '\\':
            argument += "\\\\\\\\";
            break;
        case '%':
            argument += "%%";
            break;
        case '\n':
            argument += "\\n";
            break;
        case '\t':
            argument += "\\t";
            break;
        case '\r':
            argument += "\\r";
            break;
        default:
            argument += c;
        }
    }
    return argument + "\"";
}

std::optional<fs::path> sessionAutostartFile()
{
    const auto config = baseFolder("XDG_CONFIG_HOME", ".config");
    if (!config)
        return std::nullopt;
    return *config / "autostart" / "norvane-antimalware.desktop";
}

// Both base folders are needed. The entry and the service menu share one file name, and the
// script's file name is the action's name.
std::optional<FolderActionFiles> folderActionFiles()
{
    const auto data = baseFolder("XDG_DATA_HOME", ".local/share");
    const auto config = baseFolder("XDG_CONFIG_HOME", ".config");
    if (!data || !config)
        return std::nullopt;
    const std::string entry = std::string(kActionId) + ".desktop";
    return FolderActionFiles{*data / "applications" / entry, *data / "kio" / "servicemenus" / entry,
                             *data / "nautilus" / "scripts" / std::string(kFolderActionName),
                             *config / "Thunar" / "uca.xml"};
}

std::optional<WriteFailure> setSessionAutostart(bool on, const fs::path& program)
{
    const auto file = sessionAutostartFile();
    if (!file)
        return WriteFailure{"$XDG_CONFIG_HOME/autostart", "there is no home folder"};
    // When turning off, an autostart file that is already absent counts as success.
    return on ? writeFile(*file, autostartEntry(program), 0644) : removeFile(*file);
}

std::optional<WriteFailure> setFolderActions(bool on, const fs::path& program)
{
    const auto files = folderActionFiles();
    if (!files)
        return WriteFailure{"$XDG_DATA_HOME", "there is no home folder"};
    // Every location is still handled after a failure; note keeps only the earliest failure, which
    // is the one returned.
    std::optional<WriteFailure> first;
    auto note = [&first](std::optional<WriteFailure> failed) {
        if (failed && !first)
            first = std::move(failed);
    };
    if (on) {
        note(writeFile(files->desktopEntry, folderDesktopEntry(program), 0644));
        // KDE's file manager takes a user's service menu only when it may run.
        note(writeFile(files->serviceMenu, serviceMenu(program), 0755));
        note(writeFile(files->script, script(program), 0755));
    } else {
        note(removeFile(files->desktopEntry));
        note(removeFile(files->serviceMenu));
        note(removeFile(files->script));
    }
    // The custom action follows the three files whether the actions are being turned on or off.
    note(setCustomAction(on, files->customActions, program));
    return first;
}

}  // namespace platform
