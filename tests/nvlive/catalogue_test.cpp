// The catalogue, the matching rule, versions compared as text, names from
// the network, temporary names, the product record and the selection's texts.

#include "nvlive/catalogue.h"
#include "nvlive/product_version.h"
#include "nvlive/tool_name.h"
#include "nvlive/update_run.h"

#include <gtest/gtest.h>

namespace nvlive {
namespace {

// Each row pairs a catalogue text with the exe names parseCatalogue returns, in order; a last line
// without CRLF still counts, and a text with no commas, such as an HTML page, gives no items.
TEST(CatalogueTest, LinesEndAtTheFirstLineWithoutSevenFields)
{
    struct Case {
        const char* text;
        std::vector<std::string> exes;
    };
    // A line needs seven comma-separated fields. A blank line or a three-field line ends reading
    // there, so a whole line after it, like c.exe's, is dropped as well.
    const Case cases[] = {
        {"1.0,http://h/a,a.exe,10,x,A,desc a\r\n2.0,http://h/b,b.exe,20,x,B,desc b\r\n", {"a.exe", "b.exe"}},
        {"1.0,http://h/a,a.exe,10,x,A,desc a", {"a.exe"}},
        // Fields after the seventh are ignored.
        {"1.0,http://h/a,a.exe,10,x,A,desc,extra,more\r\n", {"a.exe"}},
        // An empty line or a short one ends the catalogue: nothing half-read is offered.
        {"1.0,http://h/a,a.exe,10,x,A,d\r\n\r\n2.0,http://h/b,b.exe,20,x,B,d\r\n", {"a.exe"}},
        {"1.0,http://h/a,a.exe,10,x,A,d\r\n2.0,http://h/b,b.exe\r\n3.0,http://h/c,c.exe,1,x,C,d\r\n", {"a.exe"}},
        {"", {}},
        {"<html>error page</html>", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> exes;
        for (const CatalogueItem& item : parseCatalogue(c.text))
            exes.push_back(item.exe);
        EXPECT_EQ(exes, c.exes) << c.text;
    }
    // Fields map by position: version, location, exe, size, a fifth field no check here reads,
    // tool name and description.
    const auto items = parseCatalogue("1.2,ftp://h/t.exe,t.exe,2048,unused,Tool,Does things\r\n");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].version, "1.2");
    EXPECT_EQ(items[0].location, "ftp://h/t.exe");
    EXPECT_EQ(items[0].size, "2048");
    EXPECT_EQ(items[0].toolName, "Tool");
    EXPECT_EQ(items[0].desc, "Does things");
}

// As the rows show: * takes any run of characters, even none; ? takes exactly one; # takes one
// digit; [..] takes one from a set or range, and [!..] one outside it. A [ that is never closed
// stays literal, and the whole name must match, so mytool.exe fails against tool.exe.
TEST(CatalogueTest, NamePatterns)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"tool.exe", "tool.exe", true},
        {"tool.exe", "tool.ex", false},
        {"mytool.exe", "tool.exe", false},
        {"tool.exe", "*.exe", true},
        {"tool.exe", "t??l.exe", true},
        {"tool.exe", "t?l.exe", false},
        {"tool2.exe", "tool#.exe", true},
        {"toolx.exe", "tool#.exe", false},
        {"toolb.exe", "tool[abc].exe", true},
        {"toold.exe", "tool[a-c].exe", false},
        {"toold.exe", "tool[!a-c].exe", true},
        {"toolb.exe", "tool[!abc].exe", false},
        {"a.b", "*", true},
        {"", "*", true},
        {"abc", "a*c*", true},
        {"tool[.exe", "tool[.exe", true},
        {"aaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*c", false},
    };
    // The last row must come back false, because the name has no c and so every split of the a's
    // among the stars fails.
    for (const Case& c : cases)
        EXPECT_EQ(matchesNamePattern(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
}

// Versions compare character by character, not as numbers. 1.10 sorts below 1.9 because 1 comes
// before 9 at the third place, and 2.0 sorts above 10.0 because 2 comes after 1 at the first.
TEST(CatalogueTest, VersionsAreComparedAsTextWithTheFirstMatchingEntry)
{
    // Inventory lines are version,name. Names match without regard to case or surrounding blanks,
    // so " Same.EXE " is found for SAME.exe before the later same.exe line, and a name may be a
    // pattern such as *.dll.
    const std::vector<std::string> inventory = {"1.9,old.exe",  "10.0,big.exe",  "5.0, Same.EXE ",
                                                "9.0,same.exe", "no comma here", "1.0,*.dll"};
    const std::vector<CatalogueItem> catalogue = {
        {"1.10", "http://h/old", "old.exe", "1", "Old", "d"},      // 1.10 is lower than 1.9: skipped
        {"2.0", "http://h/big", "big.exe", "1", "Big", "d"},       // 2.0 is higher than 10.0: offered
        {"1.9", "http://h/old", "old.exe", "1", "Old same", "d"},  // equal: skipped
        {"6.0", "http://h/same", "SAME.exe", "1", "Same", "d"},    // first entry (5.0) decides: offered
        {"0.1", "http://h/new", "new.exe", "1", "New", "d"},       // no entry: offered
        {"0.5", "http://h/lib", "a.dll", "1", "Lib", "d"},         // matched by a pattern, older: skipped
    };
    std::vector<std::string> offered;
    // An item is offered when no entry matches it or its version sorts above the matched entry's;
    // equal versions are skipped.
    for (const CatalogueItem& item : offeredUpdates(catalogue, inventory))
        offered.push_back(item.toolName);
    EXPECT_EQ(offered, (std::vector<std::string>{"Big", "Same", "New"}));
    EXPECT_EQ(findInventoryEntry(inventory, "same.exe"), 2);
    // A line without a comma names no file, so its last word is not found.
    EXPECT_EQ(findInventoryEntry(inventory, "here"), -1);
}

// Each name gets one refusal, and the rows fix which one wins. ../../evil is Separator, not
// ParentFolder, and \windows\evil.exe is Absolute, not Separator. A trailing dot, as in tool.exe.,
// passes.
TEST(ToolNameTest, NamesThatLeaveTheFolderAreRefused)
{
    struct Case {
        std::string name;
        std::optional<NameRefusal> refusal;
    };
    // The NUL row is built with length 13 so that .txt, after the NUL byte, stays part of the
    // name.
    const Case cases[] = {
        {"tool.exe", std::nullopt},
        {"my_tool.exe", std::nullopt},
        {"data.zip", std::nullopt},
        {"../../evil", NameRefusal::Separator},
        {"..", NameRefusal::ParentFolder},
        {"evil..exe", NameRefusal::ParentFolder},
        {"/etc/passwd", NameRefusal::Absolute},
        {"\\windows\\evil.exe", NameRefusal::Absolute},
        {"sub/tool.exe", NameRefusal::Separator},
        {"sub\\tool.exe", NameRefusal::Separator},
        {"c:evil.exe", NameRefusal::Drive},
        {std::string("tool.exe\0.txt", 13), NameRefusal::ControlByte},
        {"tool\r\n.exe", NameRefusal::ControlByte},
        {"\x1b[2Jtool.exe", NameRefusal::ControlByte},
        {"tool\x7f.exe", NameRefusal::ControlByte},
        {"\ttool.exe", NameRefusal::ControlByte},
        {"", NameRefusal::Empty},
        {".", NameRefusal::Empty},
        {" ", NameRefusal::Empty},
        {".hidden.exe", NameRefusal::LeadingDot},
        {".bashrc", NameRefusal::LeadingDot},
        {"tool.exe.", std::nullopt},
        {"safe.sig.exe", std::nullopt},
        {"mydata.sig", std::nullopt},
        {"undelivered.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkToolName(c.name), c.refusal) << c.name;
        if (c.refusal) {
            // For every refusal the text must hold none of the bytes \x01, ESC or DEL, even when
            // the refused name held ESC or DEL.
            EXPECT_NE(refusalText(c.name, *c.refusal).find("not a file of the application folder"), std::string::npos);
            EXPECT_EQ(refusalText(c.name, *c.refusal).find_first_of("\x01\x1b\x7f"), std::string::npos);
        }
    }
}

// delivered.anything shows that every extension of delivered is refused, not just a fixed list.
TEST(ToolNameTest, NoNameReplacesAListOrRecordOfTheApplicationFolder)
{
    // Whatever case, and with the dots and blanks Windows drops at the end.
    for (const char* name :
         {"data.sig",           "data2.sig",           "safe.sig",       "liveupdate3.txt", "qrntfiles.sig",
          "threatlog.sig",      "files.sig",           "liveupdate.txt", "delivered.lst",   "delivered.md5",
          "delivered.anything", "liveupdate3.journal", "DATA2.SIG",      "Safe.Sig",        "data2.sig.",
          "threatlog.sig . ",   "english.ini",         "arabic.ini",     "Dutch.ini",       "France.ini",
          "Italy.ini",          "Poland.ini",          "portugees.ini",  "Russia.ini",      "spanish.ini",
          "Turkish.ini"}) {
        EXPECT_EQ(checkToolName(name), NameRefusal::ProtectedFile) << name;
        EXPECT_NE(refusalText(name, NameRefusal::ProtectedFile).find("no update may replace"), std::string::npos);
    }
    // The clean list comes through its own download, which the installation checks.
    EXPECT_EQ(checkToolName("data.zip"), std::nullopt);
}

// The second number is divided by 1000 and written without trailing zeros: 45,678,130 gives
// 45678.13, 60,000 gives 60 and 1,500 gives 1.5. The first number leads, then tmp, the quotient, a
// blank, an underscore and the name.
TEST(ToolNameTest, TemporaryNamesGiveTheWholeFileNameBack)
{
    EXPECT_EQ(temporaryDownloadName(17, 45'678'130, "tool.exe"), "17tmp45678.13 _tool.exe");
    EXPECT_EQ(temporaryDownloadName(3, 60'000, "a.exe"), "3tmp60 _a.exe");
    EXPECT_EQ(temporaryDownloadName(31, 1'500, "a.exe"), "31tmp1.5 _a.exe");
    // Names with underscores of their own, even __.exe, come back whole.
    for (const char* name : {"tool.exe", "my_tool.exe", "__.exe", "setup.exe"})
        EXPECT_EQ(toolNameOfTemporary(temporaryDownloadName(5, 1234, name)), name);
}

// A record is seven lines: major, minor, revision, a line nothing here reads, location, file name
// and size, with blanks around location and name trimmed. Records are tried in order, and the
// first one above 2.5.3 is offered.
TEST(ProductVersionTest, TheFirstNewerWholeRecordIsOffered)
{
    const ProductVersion own{2, 5, 3};
    auto record = [](const char* a, const char* b, const char* c, const char* name) {
        return std::string(a) + "\r\n" + b + "\r\n" + c + "\r\nx\r\n http://h/" + name + " \r\n " + name
            + "\r\n4096\r\n";
    };
    struct Case {
        std::string text;
        std::optional<std::string> offered;
    };
    // Comparison goes major, then minor, then revision, so 2.4.9 and 1.6.0 stay below 2.5.3
    // despite a higher later part. The last row shows that LF-only lines are read too.
    const Case cases[] = {
        {"", std::nullopt},
        {"3\r\n0\r\n0\r\n", std::nullopt},  // short: no whole record
        {record("2", "5", "3", "same.exe"), std::nullopt},
        {record("1", "9", "9", "older.exe"), std::nullopt},
        {record("3", "0", "0", "major.exe"), "major.exe"},
        {record("2", "6", "0", "minor.exe"), "minor.exe"},
        {record("2", "5", "4", "revision.exe"), "revision.exe"},
        {record("2", "4", "9", "lower-minor.exe"), std::nullopt},
        {record("1", "6", "0", "lower-major.exe"), std::nullopt},
        {record("2", "5", "3", "same.exe") + record("2", "5", "9", "second.exe"), "second.exe"},
        {"3\n0\n0\nx\nhttp://h/lf.exe\nlf.exe\n1\n", "lf.exe"},
    };
    for (const Case& c : cases) {
        const auto newer = findNewerProduct(c.text, own);
        EXPECT_EQ(newer ? std::optional(newer->fileName) : std::nullopt, c.offered) << c.text;
    }
    const auto newer = findNewerProduct(record("3", "1", "2", "setup.exe"), own);
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->location, "http://h/setup.exe");
    EXPECT_EQ(newer->size, "4096");
    // The question breaks its lines with a bare \r and writes each version as
    // major.minor.revision.
    EXPECT_EQ(newerProductQuestion(newer->version, own),
              "There Is a new version Of Kelvo Tuneup Pro\rDo you want to start downloading\r"
              "The new version number is: 3.1.2\rThe old version is: 2.5.3");
}

TEST(SelectionTextTest, KilobytesAndClipboard)
{
    // The result is bytes over 1024, rounded to two places with trailing zeros dropped: 2560 gives
    // 2.5, and 1000 gives 0.9765..., written 0.98.
    EXPECT_EQ(roundedKilobytes(3072), "3");
    EXPECT_EQ(roundedKilobytes(2560), "2.5");
    EXPECT_EQ(roundedKilobytes(1000), "0.98");
    EXPECT_EQ(roundedKilobytes(0), "0");

    // Default settings take a location from the clipboard: blanks are trimmed, and http and ftp
    // locations pass but plain text does not. With clipboard off, nothing passes.
    LiveUpdateSettings settings;
    EXPECT_EQ(clipboardLocation(settings, "  http://h/file.exe  "), "http://h/file.exe");
    EXPECT_EQ(clipboardLocation(settings, "ftp://h/file.exe"), "ftp://h/file.exe");
    EXPECT_EQ(clipboardLocation(settings, "just text"), std::nullopt);
    settings.clipboard = false;
    EXPECT_EQ(clipboardLocation(settings, "http://h/file.exe"), std::nullopt);
}

}  // namespace
}  // namespace nvlive
