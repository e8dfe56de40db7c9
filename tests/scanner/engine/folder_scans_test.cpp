/*
 * Tests FolderScans walking folders on the mapped C: drive through a ScanLoop fixture. It checks
 * the order files are taken in, which extensions each scan accepts, folders that vanish mid-scan,
 * names only POSIX allows, trees deeper than the path limit, and how unreadable entries are
 * reported. The fixture points the application-folder variable at "app" inside the temp tree and
 * the windows folder at C:\\Windows, and it starts offline so unknown files are only counted.
 * view_.onPump runs whenever the scan lets the window run, which lets a test change the tree while
 * a scan is under way.
 */
#include "platform/files.h"
#include "scanner/engine/folder_scans.h"
#include "support/deep_tree.h"
#include "support/digest_text.h"
#include "support/scan_loop_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace engine;
using testing_support::hexDigest;

namespace {

class FolderScansTest : public testing_support::ScanLoopFixture<> {
protected:
    FolderScansTest() : scans_(loop_, view_)
    {
        ::setenv("NORVANE_APP_DIR", (temp_.path() / "app").c_str(), 1);
        ::setenv("NORVANE_WINDIR", "C:\\Windows", 1);
        // When offline, unknown files are counted in folderUnknown instead of being sent out in
        // lookup batches.
        lookup_.connected = false;
    }
    ~FolderScansTest() override
    {
        ::unsetenv("NORVANE_APP_DIR");
        ::unsetenv("NORVANE_WINDIR");
    }

    // Each file's content is "content of " plus its own path, so every file has a distinct digest
    // that a test can name with hexDigest.
    void files(std::initializer_list<const char*> paths)
    {
        for (const char* p : paths)
            temp_.write(p, std::string("content of ") + p);
    }

    FolderScans scans_;
};

}  // namespace

// Within a folder, files are taken one mask at a time (.exe, then .dll, .scr, .inf), sorted by
// name under each mask. Subfolders come after, depth first: sub1 and sub1\\deep before sub2. The
// upper-case a.EXE still matches and comes before c.exe. .txt and .cpl are not taken here, while
// .js and .bat are. Every listed path is lower-cased, which gives eight files, all unknown.
TEST_F(FolderScansTest, FilesComeMaskByMaskThenSubfoldersInListingOrder)
{
    files({"Data/b.dll", "Data/a.EXE", "Data/c.exe", "Data/notes.txt", "Data/s.scr", "Data/setup.inf", "Data/panel.cpl",
           "Data/sub2/y.bat", "Data/sub1/x.exe", "Data/sub1/deep/z.js"});
    scans_.customscan("C:\\Data");
    EXPECT_EQ(scans_.view10,
              (std::vector<std::string>{"c:\\data\\a.exe", "c:\\data\\c.exe", "c:\\data\\b.dll", "c:\\data\\s.scr",
                                        "c:\\data\\setup.inf", "c:\\data\\sub1\\x.exe", "c:\\data\\sub1\\deep\\z.js",
                                        "c:\\data\\sub2\\y.bat"}));
    EXPECT_EQ(loop_.counters.filesScanned, 8);
    EXPECT_EQ(loop_.counters.folderUnknown, 8);
}

// The system-folder scan takes .cpl and skips .inf. A threat there is counted both in
// folderThreats and in the SystemFiles area, and its row holds the lower-cased name and path.
TEST_F(FolderScansTest, SystemFolderScanListsCplButNotInf)
{
    files({"Windows/s.scr", "Windows/setup.inf", "Windows/panel.cpl", "Windows/System32/SETUP.EXE"});
    lists_.threatSigs.assign(hexDigest("content of Windows/System32/SETUP.EXE"));
    scans_.searchwindowspath();
    EXPECT_EQ(
        scans_.systemFolderFiles,
        (std::vector<std::string>{"c:\\windows\\s.scr", "c:\\windows\\panel.cpl", "c:\\windows\\system32\\setup.exe"}));
    ASSERT_EQ(loop_.view3.size(), 1u);
    EXPECT_EQ(loop_.view3[0].fileName, "setup.exe");
    EXPECT_EQ(loop_.view3[0].path, "c:\\windows\\system32\\setup.exe");
    EXPECT_EQ(loop_.counters.folderThreats, 1);
    EXPECT_EQ(view_.areas[ScanArea::SystemFiles], 1);
}

// A folder without a drive letter makes customscan scan the application folder instead, so only
// tool.exe is found.
TEST_F(FolderScansTest, AFolderWithoutADriveScansTheApplicationFolder)
{
    files({"app/tool.exe", "Data/other.exe"});
    scans_.customscan("Data");
    EXPECT_EQ(scans_.view10.size(), 1u);
    EXPECT_NE(scans_.view10.front().find("tool.exe"), std::string::npos);
}

// onPump deletes Data\\gone after the scan starts, so that folder cannot be listed when its turn
// comes. It is skipped, and the files before it and in kept are still scanned.
TEST_F(FolderScansTest, AFolderThatCannotBeListedIsPassedOver)
{
    files({"Data/a.exe", "Data/gone/b.exe", "Data/kept/c.exe"});
    view_.onPump = [this](int) { fs::remove_all(temp_.path() / "Data/gone"); };
    scans_.customscan("C:\\Data");
    EXPECT_EQ(scans_.view10, (std::vector<std::string>{"c:\\data\\a.exe", "c:\\data\\kept\\c.exe"}));
}

// On a case-sensitive file system these are two files. Both are scanned, and the one whose name is
// not all lower case is listed in its own spelling, so the threat row leads to the malicious file
// and not to its lower-case twin.
TEST_F(FolderScansTest, NamesThatDifferOnlyInCaseAreBothScanned)
{
    temp_.write("Data/evil.exe", "harmless");
    temp_.write("Data/Evil.exe", "malicious");
    lists_.threatSigs.assign(hexDigest("malicious"));
    scans_.customscan("C:\\Data");
    EXPECT_EQ(scans_.view10, (std::vector<std::string>{"C:\\Data\\Evil.exe", "c:\\data\\evil.exe"}));
    ASSERT_EQ(loop_.view3.size(), 1u);
    EXPECT_EQ(loop_.view3[0].path, "C:\\Data\\Evil.exe") << "the row names the file that is the threat";
}

TEST_F(FolderScansTest, NamesWindowsCannotHoldAreScannedAndKeepRecordsWhole)
{
    // Legal POSIX names holding the characters a Windows name cannot hold.
    temp_.write("Data/a\\b.com", "malicious");
    // A backslash in a folder name must not be read as a separator; the file inside it is found
    // and counted as a threat.
    temp_.write("Data/x\\y/in.exe", "malicious");
    for (int i = 1; i <= 7; ++i)
        temp_.write("Data/a:" + std::to_string(i) + ".exe", "unknown " + std::to_string(i));
    // This name holds '<', the field separator of lookup items, so it must not reach an item
    // unchanged.
    temp_.write("Data/p|q<r>s\"t*u?.exe", "unknown odd");
    lists_.threatSigs.assign(hexDigest("malicious"));

    scans_.customscan("C:\\Data");
    // Seven "a:N.exe" files and the odd name make the eight unknowns. Each listed entry must map
    // back to an existing file, so the Windows form of each name leads to the right POSIX name.
    EXPECT_EQ(loop_.counters.folderThreats, 2) << "the file and the folder below the backslash";
    EXPECT_EQ(loop_.counters.folderUnknown, 8) << "offline, every unknown file counts once";
    for (const std::string& entry : scans_.view10)
        EXPECT_TRUE(platform::FileExists(entry)) << entry;

    // Online (a fresh run: items go out once a run), each lookup item keeps its eight fields.
    lookup_.connected = true;
    ScanLoop online(lists_, view_, lookup_);
    FolderScans onlineScans(online, view_);
    onlineScans.customscan("C:\\Data");
    std::string batches;
    for (const std::string& batch : lookup_.batches)
        batches += batch;
    std::size_t items = 0;
    // The joined batches are split at each '|', and every piece must hold exactly seven '<'. Eight
    // items means the two threats are not sent for lookup.
    for (std::size_t begin = 0, bar; (bar = batches.find('|', begin)) != std::string::npos; begin = bar + 1, ++items)
        EXPECT_EQ(std::count(batches.begin() + begin, batches.begin() + bar, '<'), 7)
            << batches.substr(begin, bar - begin);
    EXPECT_EQ(items, 8u);
}

// The tree holds a ".com" file at each of 24 levels, and the deepest file's native path is longer
// than 4096 bytes. All 24 must still be scanned and found as threats.
TEST_F(FolderScansTest, FoldersDeeperThanThePathLimitAreScanned)
{
    fs::create_directories(temp_.path() / "Data");
    testing_support::DeepTree tree(temp_.path() / "Data", 24, 250, ".com", "malicious");
    ASSERT_GT(tree.file(24).native().size(), 4096u);
    lists_.threatSigs.assign(hexDigest("malicious"));
    scans_.customscan("C:\\Data");
    EXPECT_EQ(loop_.counters.filesScanned, 24);
    EXPECT_EQ(loop_.counters.folderThreats, 24);
}

// The vanished folder is reported through scans_.unreadableFolder in its original case with a
// trailing backslash. The dangling link goes through loop_.unreadable in lower case. a.exe and the
// link make the two counted files, and b.exe is never seen.
TEST_F(FolderScansTest, WhatCannotBeReadIsReportedAndStillCounted)
{
    files({"Data/a.exe", "Data/gone/b.exe"});
    fs::create_symlink("nowhere.exe", temp_.path() / "Data/dangling.exe");
    view_.onPump = [this](int) { fs::remove_all(temp_.path() / "Data/gone"); };
    std::vector<std::string> folders, files;
    scans_.unreadableFolder = [&](const std::string& folder) { folders.push_back(folder); };
    loop_.unreadable = [&](const std::string& file) { files.push_back(file); };

    scans_.customscan("C:\\Data");
    EXPECT_EQ(folders, (std::vector<std::string>{"C:\\Data\\gone\\"}));
    EXPECT_EQ(files, (std::vector<std::string>{"c:\\data\\dangling.exe"}));
    EXPECT_EQ(loop_.counters.filesScanned, 2) << "the windows count what they could not read";
}

// Blanks are trimmed and surrounding quotes removed. Empty or blank text gives no folder at all,
// while a pair of quotes around nothing gives an empty folder.
TEST(FolderFromTxtstart, TrimsAndDropsQuotes)
{
    struct Case {
        const char* text;
        std::optional<std::string> folder;
    } cases[] = {
        {"\"C:\\My Files\"", "C:\\My Files"},
        {"  C:\\Data  ", "C:\\Data"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\"\"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderFromTxtstart(c.text), c.folder) << c.text;
}
