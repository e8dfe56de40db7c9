/*
 * Tests the desktop-entry helpers as a chain: desktopEntryKeys turns an entry's text into a key
 * map, execArguments splits an Exec value into words, and programsRun names the programs those
 * words would start, looking through shell and launcher wrappers. Each test runs a table of cases
 * through one function and streams the input into the failure message, so a failing row names
 * itself. The last test only bounds how far a chain of wrappers is followed.
 */
#include "platform/posix/desktop_entry.h"

#include <gtest/gtest.h>

using platform::desktopEntryKeys;
using platform::execArguments;
using platform::programsRun;
using Words = std::vector<std::string>;

// The value of Exec the desktop takes from the text of an entry.
TEST(DesktopEntryKeys, TheLastKeyOfTheDesktopEntryGroupWins)
{
    // The cases show the rules: a repeated key keeps its last value, CRLF is accepted, blanks
    // around the key and '=' are dropped but the value's trailing blank stays, only keys of a
    // [Desktop Entry] group count, a later such group overrides an earlier one, and lines before
    // any group, comments, localized keys and lines without '=' are skipped.
    struct Case {
        const char* text;
        const char* exec;  // nullptr: no Exec key
    };
    for (const Case& c : std::initializer_list<Case>{
             {"[Desktop Entry]\nExec=/opt/first\nExec=/opt/last\n", "/opt/last"},
             {"[Desktop Entry]\r\nExec=/opt/a\r\n", "/opt/a"},
             {"[Desktop Entry]\n  Exec  =   /opt/a --x \n", "/opt/a --x "},
             {"[Desktop Entry]\nExec=/opt/a\n[Desktop Action new]\nExec=/opt/b\n", "/opt/a"},
             {"[Desktop Action new]\nExec=/opt/b\n[Desktop Entry]\nName=x\n", nullptr},
             {"[Desktop Entry]\nExec=/opt/a\n[Other]\nX=1\n[Desktop Entry]\nExec=/opt/c\n", "/opt/c"},
             {"Exec=/opt/before-any-group\n[Desktop Entry]\n", nullptr},
             {"[Desktop Entry]\n#Exec=/opt/comment\n   # Exec=/opt/c2\nExec[de]=/opt/de\n", nullptr},
             {"[Desktop Entry]\nExec=/opt/a\nnot a key line\n", "/opt/a"},
             {"[Desktop Entry]  \nExec=/opt/a", "/opt/a"},
         }) {
        const auto keys = desktopEntryKeys(c.text);
        // find tells a missing key apart from an empty value, and keys is const, so operator[] is
        // not available.
        const auto exec = keys.find("Exec");
        if (c.exec == nullptr) {
            EXPECT_EQ(exec, keys.end()) << c.text;
        } else if (exec == keys.end()) {
            // Reported without dereferencing the end iterator.
            ADD_FAILURE() << "no Exec in " << c.text;
        } else {
            EXPECT_EQ(exec->second, c.exec) << c.text;
        }
    }
}

TEST(ExecArguments, EscapesThenFieldCodesThenQuoting)
{
    // The values fill %c, %k and %i in that order, as the case "/opt/app %c %k %i" shows: the
    // name, the entry's path, then "--icon" and the icon as two words.
    const platform::FieldValues fields{"My App", "/home/u/.config/autostart/a.desktop", "app-icon"};
    struct Case {
        const char* exec;
        std::optional<Words> arguments;
    };
    // The string escapes are decoded before quoting is applied: "/opt/a\\\\\\\\b" holds four
    // backslashes, the escape step leaves two and the quoting step leaves one. A decoded \s or \t
    // outside quotes splits the word. A field code with no value, such as %U or %f, disappears.
    // nullopt means no program remains: only a comment, only blanks, only a field code, or an
    // unterminated quote.
    for (const Case& c : std::initializer_list<Case>{
             {"/opt/app --tray %U", Words{"/opt/app", "--tray"}},
             {"\"/opt/My Apps/app\" %f", Words{"/opt/My Apps/app"}},
             {"/opt/My\\sApps", Words{"/opt/My", "Apps"}},
             {"\"/opt/My\\sApps/app\"", Words{"/opt/My Apps/app"}},
             {"'/opt/a b/app' x", Words{"/opt/a b/app", "x"}},
             {"/opt/a\\\\\\\\b", Words{"/opt/a\\b"}},
             {"\"/opt/q\\\"uote\"", Words{"/opt/q\"uote"}},
             {"\"/opt/keep\\\\x\"", Words{"/opt/keep\\x"}},
             {"/opt/100%%", Words{"/opt/100%"}},
             {"/opt/app %c %k %i",
              Words{"/opt/app", "My App", "/home/u/.config/autostart/a.desktop", "--icon", "app-icon"}},
             {"/opt/a\\tb", Words{"/opt/a", "b"}},
             {"/opt/app # a comment", Words{"/opt/app"}},
             {"#/opt/app", std::nullopt},
             {"\"/opt/unterminated", std::nullopt},
             {"'/opt/unterminated", std::nullopt},
             {"   ", std::nullopt},
             {"%U", std::nullopt},
         }) {
        EXPECT_EQ(execArguments(c.exec, fields), c.arguments) << c.exec;
    }
}

// A wrapper in the Exec line hides the program that really runs; both are
// checked.
TEST(ProgramsRun, TheProgramsCommonWrappersRun)
{
    // arguments is what execArguments would give; programs lists, in order, the wrappers and then
    // the program they start.
    struct Case {
        Words arguments;
        Words programs;
    };
    // A -c string is read as shell words, skipping assignments, exec and what follows | & ;. env's
    // options that take an operand (-u, --chdir) skip it, -- ends the options and -S splits its
    // string. A wrapper with nothing after it, or a -c string that cannot be split, yields the
    // wrapper alone.
    for (const Case& c : std::initializer_list<Case>{
             {{"/usr/bin/app", "--tray"}, {"/usr/bin/app"}},
             {{"sh", "-c", "/opt/evil.exe --daemon"}, {"sh", "/opt/evil.exe"}},
             {{"/bin/bash", "-lc", "exec /opt/evil; true"}, {"/bin/bash", "/opt/evil"}},
             {{"dash", "-e", "-c", "A=1 B='x y' /opt/evil&"}, {"dash", "/opt/evil"}},
             {{"bash", "-o", "pipefail", "-c", "'/opt/my evil' | cat"}, {"bash", "/opt/my evil"}},
             {{"sh", "/home/u/start.sh", "arg"}, {"sh", "/home/u/start.sh"}},
             {{"sh", "-c", "nohup /opt/evil >/dev/null"}, {"sh", "nohup", "/opt/evil"}},
             {{"env", "-i", "FOO=1", "-u", "BAR", "--chdir", "/tmp", "--", "/opt/evil", "-x"}, {"env", "/opt/evil"}},
             {{"/usr/bin/env", "-S", "LANG=C /opt/evil --x"}, {"/usr/bin/env", "/opt/evil"}},
             {{"env", "-", "PATH=/x", "/opt/evil"}, {"env", "/opt/evil"}},
             {{"env", "A=1", "nohup", "setsid", "-f", "/opt/evil"}, {"env", "nohup", "setsid", "/opt/evil"}},
             {{"nohup", "--", "sh", "-c", "evil"}, {"nohup", "sh", "evil"}},
             {{"setsid", "--wait"}, {"setsid"}},
             {{"env"}, {"env"}},
             {{"sh", "-c"}, {"sh"}},
             {{"sh", "-c", "\"unterminated"}, {"sh"}},
         }) {
        // Words cannot be streamed into the message, so the first word and the count identify the
        // row.
        EXPECT_EQ(programsRun(c.arguments), c.programs) << c.arguments.front() << " " << c.arguments.size();
    }
}

// A thousand nested env wrappers must not be followed one by one; the test only bounds the result
// at ten programs, not which ones are kept.
TEST(ProgramsRun, AChainOfWrappersEnds)
{
    Words arguments;
    for (int i = 0; i < 1000; ++i)
        arguments.push_back("env");
    arguments.push_back("/opt/evil");
    EXPECT_LE(programsRun(arguments).size(), 10u);
}
