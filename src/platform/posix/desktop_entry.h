#pragma once
#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are private to the platform library and its own tests"
#endif
// A freedesktop desktop entry read the way the desktop (GLib) reads it, so
// that the scan checks the program the desktop really starts: the last of
// two equal keys wins, only the [Desktop Entry] group counts, values lose
// their string escapes, and the Exec line is split into arguments by the
// shell quoting rules after its field codes are expanded.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The keys of the [Desktop Entry] group with their raw values (leading
// blanks removed). Lines of other groups, comments and lines that are not
// keys count for nothing; a group named twice is one group.
std::map<std::string, std::string> desktopEntryKeys(std::string_view text);

// A value of type string: "\s", "\n", "\t", "\r" and "\\" become the
// characters they stand for; any other backslash stays as written.
std::string desktopEntryString(std::string_view raw);

// "true" or "1" (blanks after it allowed).
bool desktopEntryTrue(std::string_view raw);

// What the field codes of an Exec line stand for in an entry started at
// login, which is given no files: %f %F %u %U and the old codes become
// nothing, %% a "%", %c the name, %k the entry's own path, %i "--icon" and
// the icon when there is one.
struct FieldValues {
    std::string name;
    std::string location;
    std::string icon;
};

// The arguments of a command line by the shell's quoting rules as the
// desktop applies them: blanks separate words; '…' quotes everything;
// "…" quotes all but \" \\ \$ \` (a backslash before a line break drops
// both); a backslash outside quotes takes the next character as it is; a
// word starting with # begins a comment that ends the line. With
// stopAtOperator, an unquoted ; & | < > ( ) or line break ends the
// command (the first command of a shell's -c text). Nullopt for an
// unterminated quote or no word at all.
std::optional<std::vector<std::string>> shellWords(std::string_view text, bool stopAtOperator = false);

// The arguments an Exec value starts: escapes, then field codes, then
// quoting. Nullopt when it cannot be split.
std::optional<std::vector<std::string>> execArguments(std::string_view rawExec, const FieldValues& fields);

// The programs a command line runs: its own program, then, when that is a
// common wrapper (sh/bash/dash -c TEXT or a script, env, nohup, setsid,
// exec in a shell's text), the program the wrapper runs, and so on. Names
// as written; the caller finds them on PATH.
std::vector<std::string> programsRun(const std::vector<std::string>& arguments);

}  // namespace platform
