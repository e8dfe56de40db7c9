/*
 * Checks the profile read and write functions against a table of recorded results and against
 * hand-written cases. Each test maps a temporary folder to drive C, so "C:\..." paths land under
 * temp.path(), matched regardless of case. recordedProbes parses the Markdown results table into
 * Probe rows, and ProfileRead replays each row against test.ini or a variant file chosen by the
 * row's id. The write tests compare the whole file afterwards, byte for byte, to pin down which
 * lines change and which line breaks are used.
 */
#include "platform/files.h"
#include "platform/ini.h"
#include "support/file_contents.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace platform;
using testing_support::contentOf;
using testing_support::DriveC;
using testing_support::TempFolder;

namespace {

// One probe of the recorded profile reads: section, key and what came back.
struct Probe {
    // Row id, with spaces removed, which also selects the file to read.
    std::string id;
    std::string section;
    std::string key;
    // Count of characters the recorded call returned, compared with the length of the text read.
    std::size_t returned = 0;
    std::string text;
};

// Returns what lies between the first and last backtick, so " `abc` " gives "abc" and "``" gives
// an empty string. A cell with no backtick, or only one, comes back whole, spaces included.
std::string cell(std::string_view text)
{
    std::size_t open = text.find('`');
    std::size_t close = text.rfind('`');
    if (open == std::string_view::npos || close == open)
        return std::string(text);
    return std::string(text.substr(open + 1, close - open - 1));
}

// The rows of the results table that ask for one key.
std::vector<Probe> recordedProbes()
{
    // A missing table yields no probes, which the size check in the test then reports.
    std::ifstream in(testing_support::testDataFolder() / "ini/RESULTS.md");
    std::vector<Probe> probes;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        std::string part;
        // A row starting with '|' gives an empty first cell. No empty cell follows the closing
        // '|', so eight columns give nine cells.
        while (std::getline(row, part, '|'))
            cells.push_back(part);
        // "", id, probes, section, key, return, returned, after, err
        if (cells.size() != 9 || cells[5].find_first_of("0123456789") == std::string::npos)
            continue;
        Probe probe{cell(cells[1]), cell(cells[3]), cell(cells[4]), std::stoul(cells[5]), cell(cells[6])};
        probe.id.erase(std::remove(probe.id.begin(), probe.id.end(), ' '), probe.id.end());
        // Rows whose section or key is <NULL> do not ask for one key and are left out.
        if (probe.section != "<NULL>" && probe.key != "<NULL>")
            probes.push_back(probe);
    }
    return probes;
}

}  // namespace

TEST(ProfileRead, ReproducesEveryRecordedProbe)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::copy_file(testing_support::testDataFolder() / "ini/test.ini", temp.path() / "test.ini");
    temp.write("test_lf.ini", "[S]\nk=lf value\n");
    temp.write("test_bom.ini", "\xEF\xBB\xBF[S]\r\nk=bom value\r\n");

    auto probes = recordedProbes();
    ASSERT_GE(probes.size(), 30u);
    for (const Probe& probe : probes) {
        std::string file = "C:\\test.ini";
        if (probe.id == "lf")
            file = "C:\\test_lf.ini";
        else if (probe.id == "bom")
            file = "C:\\test_bom.ini";
        else if (probe.id == "missfile")
            file = "C:\\missing.ini";
        // Every probe uses a 255-character buffer and an empty default.
        std::string text = GetPrivateProfileStringA(probe.section, probe.key, "", 255, file);
        EXPECT_EQ(text, probe.text) << probe.id;
        EXPECT_EQ(text.size(), probe.returned) << probe.id;
    }
}

// Up to size minus one bytes are returned, so 4 gives "abc", while 1 and 0 give "". Each é is two
// bytes, so size 4 leaves room for 3 bytes and keeps one é, and size 6 keeps two. The default
// loses trailing spaces but keeps its quotes, and it is cut to size minus one the same way. A
// missing file gives the default. Section, key and path match in any case.
TEST(ProfileRead, DefaultAndBufferLimits)
{
    TempFolder temp;
    DriveC drive(temp.path());
    temp.write("t.ini", "[s]\r\nword=abcdef\r\naccents=\xC3\xA9\xC3\xA9\xC3\xA9\r\n");
    struct Case {
        const char* key;
        const char* defaultValue;
        std::uint32_t size;
        const char* file;
        std::string expected;
    } cases[] = {
        {"word", "", 4, "C:\\t.ini", "abc"},
        {"word", "", 1, "C:\\t.ini", ""},
        {"word", "", 0, "C:\\t.ini", ""},
        {"accents", "", 4, "C:\\t.ini", "\xC3\xA9"},  // never half a character
        {"accents", "", 6, "C:\\t.ini", "\xC3\xA9\xC3\xA9"},
        {"missing", "fallback  ", 255, "C:\\t.ini", "fallback"},
        {"missing", "\"quoted\"", 255, "C:\\t.ini", "\"quoted\""},
        {"missing", "long default", 5, "C:\\t.ini", "long"},
        {"word", "fallback", 255, "C:\\absent\\t.ini", "fallback"},
        {"WORD", "", 255, "c:\\T.INI", "abcdef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileStringA("S", c.key, c.defaultValue, c.size, c.file), c.expected)
            << c.key << " " << c.size;
}

// A bare file name is looked up in the folder named by NORVANE_WINDIR. The write appends to it in
// the file's own LF style.
TEST(ProfileRead, AFileNameAloneIsInTheWindowsFolder)
{
    TempFolder temp;
    DriveC drive(temp.path());
    testing_support::ScopedEnvironment windows("NORVANE_WINDIR", "C:\\Windows");
    temp.write("Windows/product.ini", "[s]\nk=in the windows folder\n");
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", 255, "PRODUCT.INI"), "in the windows folder");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "n", "1", "product.ini"));
    EXPECT_EQ(contentOf(temp.path() / "Windows/product.ini"), "[s]\nk=in the windows folder\nn=1\n");
}

// A key matches after trimming spaces and ignoring case. The stored spelling "Key" is kept, but
// the spaces around '=' go. A new key goes after the section's last entry and before a blank line.
// A missing file is created with CRLF. An empty section name means the lines before the first
// header. Of two sections differing only in case, only the first is changed. New lines use the
// file's first line break.
TEST(ProfileWrite, ChangesOnlyWhatItMust)
{
    struct Case {
        const char* before;  // nullptr: no file
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"[S]\r\nKey = old\r\nother=1\r\n", "s", " KEY ", "new", "[S]\r\nKey=new\r\nother=1\r\n"},
        {"[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "a", "k", "v", "[A]\r\nx=1\r\nk=v\r\n\r\n[B]\r\ny=2\r\n"},
        {"[A]\r\nx=1", "B", "k", "v", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        {"[A]", "A", "k", "v", "[A]\r\nk=v\r\n"},
        {nullptr, "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"[A]\nx=1\n", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        {"x=1\r\n[A]\r\n", "", "y", "2", "x=1\r\ny=2\r\n[A]\r\n"},
        {"[S]\r\nk=v\r\n[s]\r\nk=w\r\n", "S", "k", "", "[S]\r\nk=\r\n[s]\r\nk=w\r\n"},
        // A last line that ends in a lone CR gets its LF, not a second CR.
        {"[a]\r\nx=1\r", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        {"[a]\r\nx=1\r", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
        {"[a]\nx=1\r", "b", "k", "v", "[a]\nx=1\r\n[b]\nk=v\n"},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        DriveC drive(temp.path());
        if (c.before)
            temp.write("lang/x.ini", c.before);
        else
            fs::create_directories(temp.path() / "lang");
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, "C:\\LANG\\x.ini")) << c.after;
        EXPECT_EQ(contentOf(temp.path() / "lang/x.ini"), c.after);
        // Only x.ini remains, so the write leaves no temporary or backup file beside it.
        EXPECT_EQ(testing_support::folderNames(temp.path() / "lang"), std::vector<std::string>{"x.ini"});
    }
}

// Reading x afterwards gives "1", so the CR that once ended the file did not join the value.
TEST(ProfileWrite, ALoneCarriageReturnAtTheEndStaysOutOfTheValue)
{
    TempFolder temp;
    DriveC drive(temp.path());
    temp.write("x.ini", "[a]\r\nx=1\r");
    ASSERT_TRUE(WritePrivateProfileStringA("b", "k", "v", "C:\\x.ini"));
    EXPECT_EQ(GetPrivateProfileStringA("a", "x", "", 100, "C:\\x.ini"), "1");
    EXPECT_EQ(GetPrivateProfileStringA("b", "k", "", 100, "C:\\x.ini"), "v");
}

// A file with the read-only attribute is refused and left unchanged. A path whose folder does not
// exist is refused without creating that folder.
TEST(ProfileWrite, RefusesFilesItCannotWrite)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path locked = temp.write("locked.ini", "[s]\r\nk=v\r\n");
    ASSERT_TRUE(SetFileAttributesA("C:\\locked.ini", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", "C:\\locked.ini"));
    EXPECT_EQ(contentOf(locked), "[s]\r\nk=v\r\n");
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", "C:\\no such folder\\x.ini"));
    EXPECT_FALSE(fs::exists(temp.path() / "no such folder"));
}
