#include "scanner/engine/folder_scans.h"
#include "support/digest_text.h"
#include "support/recording_view.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace engine;
using testing_support::DriveC;
using testing_support::hexDigest;
using testing_support::RecordingView;
using testing_support::ScriptedLookup;
using testing_support::TempFolder;

namespace {

class FolderScansTest : public ::testing::Test {
protected:
    FolderScansTest() : drive_(temp_.path()), loop_(lists_, view_, lookup_), scans_(loop_, view_)
    {
        ::setenv("NORVANE_APP_DIR", (temp_.path() / "app").c_str(), 1);
        ::setenv("NORVANE_WINDIR", "C:\\Windows", 1);
        lookup_.connected = false;
    }
    ~FolderScansTest() override
    {
        ::unsetenv("NORVANE_APP_DIR");
        ::unsetenv("NORVANE_WINDIR");
    }

    void files(std::initializer_list<const char*> paths)
    {
        for (const char* p : paths)
            temp_.write(p, std::string("content of ") + p);
    }

    TempFolder temp_;
    DriveC drive_;
    SignatureLists lists_;
    RecordingView view_;
    ScriptedLookup lookup_;
    ScanLoop loop_;
    FolderScans scans_;
};

}  // namespace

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

TEST_F(FolderScansTest, SystemFolderScanListsCplButNotInf)
{
    files({"Windows/s.scr", "Windows/setup.inf", "Windows/panel.cpl", "Windows/System32/SETUP.EXE"});
    lists_.threatSigs.assign(hexDigest("content of Windows/System32/SETUP.EXE"));
    scans_.searchwindowspath();
    EXPECT_EQ(
        scans_.List4,
        (std::vector<std::string>{"c:\\windows\\s.scr", "c:\\windows\\panel.cpl", "c:\\windows\\system32\\setup.exe"}));
    ASSERT_EQ(loop_.view3.size(), 1u);
    EXPECT_EQ(loop_.view3[0].fileName, "setup.exe");
    EXPECT_EQ(loop_.view3[0].path, "c:\\windows\\system32\\setup.exe");
    EXPECT_EQ(loop_.counters.folderThreats, 1);
    EXPECT_EQ(view_.areas[ScanArea::SystemFiles], 1);
}

TEST_F(FolderScansTest, AFolderWithoutADriveScansTheApplicationFolder)
{
    files({"app/tool.exe", "Data/other.exe"});
    scans_.customscan("Data");
    EXPECT_EQ(scans_.view10.size(), 1u);
    EXPECT_NE(scans_.view10.front().find("tool.exe"), std::string::npos);
}

TEST_F(FolderScansTest, AFolderThatCannotBeListedIsPassedOver)
{
    files({"Data/a.exe", "Data/gone/b.exe", "Data/kept/c.exe"});
    view_.onPump = [this](int) { fs::remove_all(temp_.path() / "Data/gone"); };
    scans_.customscan("C:\\Data");
    EXPECT_EQ(scans_.view10, (std::vector<std::string>{"c:\\data\\a.exe", "c:\\data\\kept\\c.exe"}));
}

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
