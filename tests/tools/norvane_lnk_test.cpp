// norvane-lnk run as a program: one line a file, and the exit status.

#include "support/shortcut_bytes.h"
#include "support/temp_folder.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

using testing_support::shortcutBytes;
using testing_support::TempFolder;

namespace {

// Joins a name onto the temporary folder, so each expected line can be built from the same path
// string the tool is given and prints.
std::string pathIn(const TempFolder& temp, const std::string& name)
{
    return (temp.path() / name).string();
}

}  // namespace

TEST(NorvaneLnk, EachFileGetsItsLineAndANonShortcutFailsTheRun)
{
    TempFolder temp;
    temp.write("run.lnk", shortcutBytes("C:\\WINDOWS\\system32\\rundll32.exe worm.dll"));
    temp.write("photos.lnk", shortcutBytes("E:\\Photos"));
    // The path holds an ESC byte; the expected line shows it as the four characters \x1b, so a
    // path in a shortcut cannot send control bytes to the terminal.
    temp.write("escape.lnk", shortcutBytes("E:\\\x1b[2Jx"));
    // Kept to 90 bytes, this copy ends before the base path offset, so the tool reports no local
    // base path and still exits 0.
    temp.write("short.lnk", shortcutBytes("E:\\Photos").substr(0, 90));
    // This cut keeps only the start of the path: the tool prints the "E:\P" it has and says no end
    // was found before the end of the file.
    temp.write("cut.lnk", shortcutBytes("E:\\Photos").substr(0, 78 + 20 + 28 + 4));
    // Plain text long enough to be read as a shortcut: the tool first says it has no shell link
    // header, then what it found when reading it as one anyway.
    temp.write("notes.txt", "just some text, long enough to have bytes at offset seventy-six and beyond it......");

    struct Case {
        std::vector<std::string> files;
        int exitCode;
        std::string out;
    };
    const std::string run = pathIn(temp, "run.lnk");
    const std::string photos = pathIn(temp, "photos.lnk");
    const std::string escape = pathIn(temp, "escape.lnk");
    const std::string shortLink = pathIn(temp, "short.lnk");
    const std::string cut = pathIn(temp, "cut.lnk");
    const std::string notes = pathIn(temp, "notes.txt");
    const std::string missing = pathIn(temp, "missing.lnk");
    // Lines come in argument order, one per file; the status is 0 while every file reads as a
    // shortcut, even one with a cut or missing path, and 1 once any file is not a shortcut or
    // cannot be read.
    const Case cases[] = {
        {{run, photos},
         0,
         run + ": C:\\WINDOWS\\system32\\rundll32.exe worm.dll (the guard quarantines this shortcut)\n" + photos
             + ": E:\\Photos\n"},
        {{escape}, 0, escape + ": E:\\\\x1b[2Jx\n"},
        {{shortLink}, 0, shortLink + ": no local base path: the file ends before the link info's base path offset\n"},
        {{cut}, 0, cut + ": E:\\P (cut short: no end before the end of the file)\n"},
        {{photos, notes},
         1,
         photos + ": E:\\Photos\n" + notes
             + ": not a shortcut (no shell link header); read as one, no local base path: the file ends before the "
               "link info's base path offset\n"},
        {{missing}, 1, missing + ": not a shortcut: it cannot be read\n"},
    };
    for (const Case& c : cases) {
        // Tags any failure below with this case's expected output, so a failing case can be told
        // apart.
        SCOPED_TRACE(c.out);
        const testing_support::ToolRun result = testing_support::runTool(temp, "norvane-lnk", c.files);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

TEST(NorvaneLnk, AWrongCallShowsTheUsage)
{
    TempFolder temp;
    // With no file the call is wrong: status 2 and the usage on standard error; --help is a
    // request, so status 0 and the usage on standard output.
    const testing_support::ToolRun none = testing_support::runTool(temp, "norvane-lnk", {});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("usage: norvane-lnk FILE..."), std::string::npos);
    const testing_support::ToolRun help = testing_support::runTool(temp, "norvane-lnk", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: norvane-lnk FILE..."), std::string::npos);
}
