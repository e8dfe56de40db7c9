/*
 * Tests the Windows-style file layer: a DriveTable maps drive letters onto POSIX roots, and paths
 * such as "C:\..." are resolved without regard to case to files under those roots, for reading,
 * writing, attributes, copies, deletion and folder listings. Most tests put C: on a temporary
 * folder through DriveC and check the outcome on disk with std::filesystem. Further cases cover
 * trailing blanks and dots, the private-use mapping of characters a Windows name cannot hold,
 * paths past the system limit, mask matching, and when cached folder listings are read afresh.
 */
#include "platform/files.h"
#include "platform/posix/folder_cache.h"
#include "platform/text.h"
#include "support/deep_tree.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;
using namespace platform;
using testing_support::DriveC;
using testing_support::TempFolder;

namespace {

bool supportsUserAttributes(const fs::path& file)
{
    // The probe attribute is set and removed again, so the file is left as it was; either call
    // failing means the file system keeps no user attributes.
    return ::setxattr(file.c_str(), "user.norvane-probe", "1", 1, 0) == 0
        && ::removexattr(file.c_str(), "user.norvane-probe") == 0;
}

std::vector<std::string> names(const std::vector<FolderEntry>& entries)
{
    std::vector<std::string> result;
    for (const auto& e : entries)
        result.push_back(e.name);
    return result;
}

}  // namespace

TEST(DriveTable, ParsesTheTableTextAndIgnoresMalformedParts)
{
    // Parts are split at ';' into a letter, ':=' and a root. The letter's case does not matter,
    // and "F=/f" without a colon is accepted. "bad", a digit and an empty root are dropped, which
    // leaves C, E and F.
    DriveTable table = DriveTable::parse("C:=/srv/win;e:=/media/u/STICK;bad;1:=/x;F=/f;G:=");
    EXPECT_EQ(table.root('C'), fs::path("/srv/win"));
    EXPECT_EQ(table.root('E'), fs::path("/media/u/STICK"));
    EXPECT_EQ(table.root('e'), fs::path("/media/u/STICK"));
    EXPECT_EQ(table.root('F'), fs::path("/f"));
    EXPECT_FALSE(table.root('G'));
    EXPECT_EQ(table.drives().size(), 3u);
}

TEST(DriveTable, PosixPathTakesTheDriveWithTheLongestRoot)
{
    // The longest matching root wins, so /srv/win/stick gives E:. Roots are compared by whole
    // names, so /srv/window falls to Z:. "." and ".." are resolved first, and a root alone gives
    // "C:\".
    DriveTable table = DriveTable::parse("C:=/srv/win;E:=/srv/win/stick;Z:=/");
    struct Case {
        const char* posix;
        const char* windows;
    } cases[] = {
        {"/srv/win/a/b.exe", "C:\\a\\b.exe"},    {"/srv/win", "C:\\"},           {"/srv/win/stick/x", "E:\\x"},
        {"/srv/window/x", "Z:\\srv\\window\\x"}, {"/srv/win/./a/../b", "C:\\b"}, {"/", "Z:\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.toWindowsPath(c.posix), c.windows) << c.posix;
}

TEST(Files, ResolvesWindowsPathsWithoutRegardToCase)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path file = temp.write("Program Files/Acme/Setup.EXE", "x");
    temp.write("Exact/a.txt", "exact");
    temp.write("exact/a.txt", "lower");

    struct Case {
        const char* windows;
        std::optional<fs::path> expected;
    } cases[] = {
        {"C:\\Program Files\\Acme\\Setup.EXE", file},
        {"c:\\program files\\acme\\setup.exe", file},
        {"C:/PROGRAM FILES/acme//setup.exe", file},
        {"\\program files\\acme\\setup.exe", file},
        {"C:\\program files\\acme\\..\\acme\\setup.exe", file},
        {"C:\\Exact\\a.txt", temp.path() / "Exact/a.txt"},
        {"C:\\exact\\a.txt", temp.path() / "exact/a.txt"},
        {"C:\\program files\\acme\\setup.exe ", file},
        {"C:\\program files\\acme\\setup.exe. .", file},
        {"C:\\program files\\acme\\..", temp.path() / "Program Files"},
        {"C:\\program files\\acme\\ ", std::nullopt},
        {"C:\\program files\\acme\\missing.exe", std::nullopt},
        {"C:\\Program Files\\Acme\\SETUP.exe", file},
        {"C:\\Program Files\\Acme\\missing.exe", std::nullopt},
        {"C:\\Program Files\\Acme\\Setup.EXE\\inside", std::nullopt},
        {"C:\\nothing\\here", std::nullopt},
        {"Q:\\unknown\\drive", std::nullopt},
        {"\\\\server\\share\\x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto resolved = resolvePath(c.windows);
        // The working folder is not known beforehand, so an empty path is only checked to resolve.
        if (c.windows[0] == '\0') {
            EXPECT_TRUE(resolved) << "an empty path is the working folder";
            continue;
        }
        EXPECT_EQ(resolved, c.expected) << c.windows;
    }
    // For a path that does not exist, the existing folders take their spelling on disk ("PROGRAM
    // FILES" becomes "Program Files") and the missing names keep theirs.
    EXPECT_EQ(mapPath("c:\\PROGRAM FILES\\New\\File.txt"), temp.path() / "Program Files/New/File.txt");
    EXPECT_EQ(mapPath("C:\\Program Files\\Acme\\New.txt"), temp.path() / "Program Files/Acme/New.txt");
    EXPECT_EQ(toWindowsPath(file), "C:\\Program Files\\Acme\\Setup.EXE");
}

TEST(Files, WritingDropsTheBlanksAndDotsThatEndTheLastNameAsReadingDoes)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::create_directories(temp.path() / "Program Files/App");
    const fs::path file = temp.path() / "Program Files/App/app.exe";
    struct Case {
        const char* windows;
        fs::path expected;
    } cases[] = {
        // A Run value "...\app.exe" /min cut after its extension.
        {"C:\\Program Files\\App\\app.exe ", file},
        {"C:\\program files\\app\\app.exe. .", file},
        {"C:\\Program Files\\App\\app.exe", file},
        // Only the last name loses them; a name of nothing else keeps them.
        {"C:\\Program Files\\App\\...", temp.path() / "Program Files/App/..."},
    };
    // Mapping, appending and replacing must all land on the same file; it is removed after each so
    // that the next call creates it again.
    for (const Case& c : cases) {
        EXPECT_EQ(mapPath(c.windows), c.expected) << c.windows;

        ASSERT_TRUE(appendToFile(c.windows, "x")) << c.windows;
        EXPECT_TRUE(fs::exists(c.expected)) << c.windows;
        fs::remove(c.expected);
        ASSERT_EQ(writeFileReplacing(c.windows, "x"), ReplaceResult::Written) << c.windows;
        EXPECT_TRUE(fs::exists(c.expected)) << c.windows;
        fs::remove(c.expected);
    }
    // Only the last name loses its trailing blank; the folder "New " keeps its own.
    EXPECT_EQ(mapPath("C:\\New \\app.exe "), temp.path() / "New /app.exe");

    // An existing file is written where reading finds it, and a copy back
    // comes to where the file was.
    temp.write("Program Files/App/app.exe", "old");
    temp.write("saved", "new");
    // A target spelled in other case and with a trailing blank reaches the existing app.exe; after
    // its removal the copy creates the file under that name again.
    EXPECT_EQ(copyFileExact("C:\\saved", "C:\\Program Files\\App\\APP.EXE ", 0600, true), CopyResult::Copied);
    fs::remove(file);
    EXPECT_EQ(copyFileExact("C:\\saved", "C:\\Program Files\\App\\app.exe ", 0600, false), CopyResult::Copied);
    EXPECT_FALSE(CopyFileA("C:\\saved", "C:\\Program Files\\App\\app.exe.", true));  // it exists
    // All the spellings above produced a single file.
    EXPECT_EQ(names(listFolder("C:\\Program Files\\App", "*")), std::vector<std::string>{"app.exe"});
}

TEST(Files, LengthAndExistence)
{
    TempFolder temp;
    DriveC drive(temp.path());
    temp.write("a.bin", std::string(1234, 'x'));
    temp.write("empty", "");
    fs::create_directory(temp.path() / "dir");

    // Names match without regard to case; a folder and a missing file both give -1.
    EXPECT_EQ(FileLength("C:\\A.BIN"), 1234);
    EXPECT_EQ(FileLength("C:\\empty"), 0);
    EXPECT_EQ(FileLength("C:\\dir"), -1);
    EXPECT_EQ(FileLength("C:\\none"), -1);
    EXPECT_TRUE(FileExists("c:\\a.bin"));
    EXPECT_FALSE(FileExists("c:\\dir"));
    EXPECT_TRUE(DirectoryExists("c:\\DIR"));
    EXPECT_FALSE(DirectoryExists("c:\\a.bin"));
    EXPECT_EQ(GetFileAttributesA("C:\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(GetFileAttributesA("C:\\dir") & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Files, ReadOnlyLivesInTheWriteBits)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path file = temp.write("ro.txt", "x");

    EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), FILE_ATTRIBUTE_NORMAL);
    // Read-only clears the write bits of owner, group and others, and DeleteFileA then refuses the
    // file.
    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(fs::status(file).permissions()
                  & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFileA("C:\\ro.txt")) << "a read-only file is not deleted";
    EXPECT_TRUE(fs::exists(file));

    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFileA("C:\\RO.TXT"));
    EXPECT_FALSE(fs::exists(file));
    // The file is already gone, so the second delete fails.
    EXPECT_FALSE(DeleteFileA("C:\\ro.txt"));
}

TEST(Files, HiddenSystemAndArchiveLiveInTheExtendedAttribute)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path file = temp.write("h.txt", "x");
    if (!supportsUserAttributes(file))
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";

    // Hidden (0x2) and system (0x4) go into user.DOSATTRIB as the hex text "0x6", while read-only
    // stays in the mode bits.
    ASSERT_TRUE(
        SetFileAttributesA("C:\\h.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA("C:\\h.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    char text[16] = {};
    ASSERT_GT(::getxattr(file.c_str(), "user.DOSATTRIB", text, sizeof text), 0);
    EXPECT_STREQ(text, "0x6");

    ::setxattr(file.c_str(), "user.DOSATTRIB", "0x20", 4, 0);  // as another program wrote it
    // Archive written by another program (0x20) is read back, and read-only still comes from the
    // mode bits.
    EXPECT_EQ(GetFileAttributesA("C:\\h.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);

    ASSERT_TRUE(SetFileAttributesA("C:\\h.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA("C:\\h.txt"), FILE_ATTRIBUTE_NORMAL);
    // Setting only FILE_ATTRIBUTE_NORMAL removes the extended attribute altogether.
    EXPECT_LT(::getxattr(file.c_str(), "user.DOSATTRIB", text, sizeof text), 0);
}

TEST(Files, CopyKeepsAttributesAndRespectsTheTarget)
{
    TempFolder temp;
    DriveC drive(temp.path());
    temp.write("src.bin", "payload");
    temp.write("taken.bin", "old");

    // With fail-if-exists set, an existing target is refused and keeps its content; with it clear,
    // the target is overwritten. A source is found without regard to case, and a missing source
    // creates no target.
    EXPECT_FALSE(CopyFileA("C:\\src.bin", "C:\\taken.bin", true));
    EXPECT_EQ(*readWholeFile("C:\\taken.bin"), "old");
    EXPECT_TRUE(CopyFileA("C:\\SRC.bin", "C:\\taken.bin", false));
    EXPECT_EQ(*readWholeFile("C:\\taken.bin"), "payload");
    EXPECT_TRUE(CopyFileA("C:\\src.bin", "C:\\New.bin", true));
    EXPECT_TRUE(fs::exists(temp.path() / "New.bin"));
    EXPECT_FALSE(CopyFileA("C:\\missing.bin", "C:\\x.bin", false));
    EXPECT_FALSE(fs::exists(temp.path() / "x.bin"));

    SetFileAttributesA("C:\\src.bin", FILE_ATTRIBUTE_READONLY);
    // The copy of a read-only source is read-only too, and a read-only target is refused even when
    // overwriting is allowed.
    EXPECT_TRUE(CopyFileA("C:\\src.bin", "C:\\ro-copy.bin", true));
    EXPECT_TRUE(GetFileAttributesA("C:\\ro-copy.bin") & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(CopyFileA("C:\\New.bin", "C:\\ro-copy.bin", false)) << "a read-only target is not overwritten";
}

TEST(Files, ReadingNeverCreatesAFile)
{
    TempFolder temp;
    DriveC drive(temp.path());
    // Opening for reading never creates the file; a folder and a FIFO are refused, and the FIFO is
    // not opened in a way that waits for a writer.
    ReadOnlyFile missing("C:\\absent.exe");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(readWholeFile("C:\\absent.exe"));
    EXPECT_FALSE(fs::exists(temp.path() / "absent.exe"));
    fs::create_directory(temp.path() / "folder");
    EXPECT_FALSE(ReadOnlyFile("C:\\folder").isOpen());
    ASSERT_EQ(::mkfifo((temp.path() / "pipe.exe").c_str(), 0600), 0);
    EXPECT_FALSE(ReadOnlyFile("C:\\pipe.exe").isOpen()) << "a pipe is neither waited on nor read";
}

TEST(Files, FolderListingFollowsNtfsOrderAndMasks)
{
    TempFolder temp;
    DriveC drive(temp.path());
    for (const char* name : {"b.EXE", "_u.exe", "A.exe", "a.dll", "c.exe.txt", "Zeta.Exe"})
        temp.write(std::string("d/") + name, "x");
    fs::create_directory(temp.path() / "d/sub.exe");
    fs::create_directory_symlink(temp.path() / "d", temp.path() / "d/loop");

    // Names are ordered as if upper-cased, so '_' (0x5F) comes after 'Z' (0x5A). The mask matches
    // without regard to case and takes in the folder sub.exe, while c.exe.txt and a.dll are left
    // out.
    EXPECT_EQ(names(listFolder("C:\\D", "*.exe")),
              (std::vector<std::string>{"A.exe", "b.EXE", "sub.exe", "Zeta.Exe", "_u.exe"}));
    auto all = listFolder("c:\\d\\", "*");
    // Six files, sub.exe and the loop link make eight, so "." and ".." are not listed.
    ASSERT_EQ(all.size(), 8u);
    auto loop = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.name == "loop"; });
    ASSERT_NE(loop, all.end());
    // The link to its own folder is listed as a folder and a link, not followed.
    EXPECT_TRUE(loop->isDirectory);
    EXPECT_TRUE(loop->isLink);
    EXPECT_TRUE(listFolder("C:\\missing", "*").empty());

    temp.write("d/new.exe", "x");  // a changed folder is listed again
    // Adding the file changes the folder, so its cached listing is not reused and six names match.
    EXPECT_EQ(listFolder("C:\\d", "*.exe").size(), 6u);
}

TEST(Files, NamesWindowsCannotHoldRoundTripThroughPrivateUseCharacters)
{
    TempFolder temp;
    DriveC drive(temp.path());
    // Each character a Windows name cannot hold, U+F000 plus its code.
    struct Case {
        const char* posix;
        const char* windows;
    } cases[] = {
        {"a\\b.exe",
         "a\xEF\x81\x9C"
         "b.exe"},
        {"a:1.exe",
         "a\xEF\x80\xBA"
         "1.exe"},
        {"s*.com", "s\xEF\x80\xAA.com"},
        {"q?.js", "q\xEF\x80\xBF.js"},
        {"say\"hi\".bat", "say\xEF\x80\xA2hi\xEF\x80\xA2.bat"},
        {"<a>|b",
         "\xEF\x80\xBC"
         "a\xEF\x80\xBE\xEF\x81\xBC"
         "b"},
        {"plain \xD0\xAE.exe", "plain \xD0\xAE.exe"},  // other characters stay
        {"raw\xFF:.exe", "raw\xFF\xEF\x80\xBA.exe"},   // bytes that are not UTF-8 too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windowsNameOf(c.posix), c.windows) << c.posix;
        EXPECT_EQ(posixNameOf(c.windows), c.posix) << c.posix;

        // The folder name "d\e" holds a backslash, legal on POSIX, so it too is mapped: ':' is
        // 0x3A and becomes U+F03A (EF 80 BA), '\' is 0x5C and becomes U+F05C (EF 81 9C).
        const fs::path file = temp.write(std::string("d\\e/") + c.posix, "x");
        const std::string windows = toWindowsPath(file);
        EXPECT_EQ(windows,
                  std::string("C:\\d\xEF\x81\x9C"
                              "e\\")
                      + c.windows);
        // Each mapped Windows path leads back to the same POSIX file.
        EXPECT_EQ(resolvePath(windows), file) << c.posix;
        EXPECT_TRUE(FileExists(windows)) << c.posix;
    }
    // Four of the eight names end in ".exe" once mapped.
    EXPECT_EQ(listFolder("C:\\d\xEF\x81\x9C"
                         "e",
                         "*.exe")
                  .size(),
              4u);
    // A private-use character that stands for no such character is kept.
    EXPECT_EQ(posixNameOf("\xEF\x80\xA1.exe"), "\xEF\x80\xA1.exe");
}

TEST(Files, PathsLongerThanTheSystemLimitAreReached)
{
    TempFolder temp;
    DriveC drive(temp.path());
    testing_support::DeepTree tree(temp.path(), 24, 250, ".exe", "deep content");
    const std::string deepest = toWindowsPath(tree.file(24));
    // The path is longer than 4096 bytes, so every call below must reach it through a path longer
    // than the system limit.
    ASSERT_GT(tree.file(24).native().size(), 4096u);

    EXPECT_TRUE(FileExists(deepest));
    EXPECT_TRUE(DirectoryExists(toWindowsPath(tree.folder(24))));
    // "deep content" is 12 bytes.
    EXPECT_EQ(FileLength(deepest), 12);
    // Even the upper-cased deep path is resolved name by name back to the file.
    EXPECT_EQ(readWholeFile(platform::upperCase(deepest)), "deep content") << "found without regard to case";
    EXPECT_EQ(names(listFolder(toWindowsPath(tree.folder(23)), "*")),
              (std::vector<std::string>{tree.folder(24).filename().string(), "t23.exe"}));
}

TEST(Files, MaskMatching)
{
    // '*' matches any run, empty or holding dots, and '?' exactly one character; the match ignores
    // case. So ".exe" matches "*.exe", but "exe" and "a.exe.bak" do not.
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"a.exe", "*.exe", true}, {"A.EXE", "*.exe", true},   {"a.exe.bak", "*.exe", false}, {"exe", "*.exe", false},
        {".exe", "*.exe", true},  {"a.b.exe", "*.exe", true}, {"abc", "a?c", true},          {"ac", "a?c", false},
        {"anything", "*", true},  {"x.scr", "*.SCR", true},   {"aXXbYYc", "a*b*c", true},    {"aXXbYY", "a*b*c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

namespace {

// Another file in a folder whose path, identity and time stay as they were,
// as when a medium is put in again (a FAT root has inode 1 and time 0).
void addKeepingFolderTime(const fs::path& folder, const std::string& name)
{
    // The folder's time is read before the write and set back after it.
    const fs::file_time_type time = fs::last_write_time(folder);
    std::ofstream(folder / name) << "planted";
    fs::last_write_time(folder, time);
}

// C: on a temporary folder and E: on its "stick" folder, with photo.jpg.
class StickTable {
public:
    // temp_ is declared before drive_, so the folder exists before DriveC is given its path.
    StickTable() : drive_(temp_.path()) { temp_.write("stick/photo.jpg", "user's photo"); }
    DriveTable table() const
    {
        // Z:=/ gives every other path a drive as well.
        return DriveTable::parse("C:=" + temp_.path().string() + ";E:=" + stick().string() + ";Z:=/");
    }
    fs::path stick() const { return temp_.path() / "stick"; }

private:
    TempFolder temp_;
    DriveC drive_;
};

}  // namespace

TEST(Files, FoldersOfRemovableMediaAreListedAfreshAtEveryLook)
{
    StickTable sticks;
    setDrives(sticks.table());
    // With E: marked removable, listings under it are read afresh each time, so Worm.vbs appears
    // although the folder's time and identity did not change.
    markRemovable('E');
    EXPECT_TRUE(drives()->isRemovable('e'));
    EXPECT_EQ(names(listFolder("E:\\", "*")), std::vector<std::string>{"photo.jpg"});
    EXPECT_TRUE(FileExists("E:\\PHOTO.JPG"));

    addKeepingFolderTime(sticks.stick(), "Worm.vbs");
    EXPECT_EQ(names(listFolder("E:\\", "*")), (std::vector<std::string>{"photo.jpg", "Worm.vbs"}));
    EXPECT_TRUE(FileExists("E:\\worm.vbs"));
    // The same folder reached through another drive is the same medium.
    addKeepingFolderTime(sticks.stick(), "Run.exe");
    // C:\stick is the same folder as E:'s root, so it is listed afresh too.
    EXPECT_EQ(names(listFolder("C:\\stick", "*")), (std::vector<std::string>{"photo.jpg", "Run.exe", "Worm.vbs"}));
}

TEST(Files, AChangedDriveTableDropsTheListingsUnderTheRootsThatCameOrWent)
{
    StickTable sticks;
    setDrives(sticks.table());
    EXPECT_EQ(names(listFolder("E:\\", "*")), std::vector<std::string>{"photo.jpg"});

    addKeepingFolderTime(sticks.stick(), "Worm.vbs");
    // Without markRemovable, the listing under E: is dropped only because E:'s root went away with
    // this table and came back with the next.
    setDrives(DriveTable::parse("Z:=/"));
    setDrives(sticks.table());
    EXPECT_EQ(names(listFolder("E:\\", "*")), (std::vector<std::string>{"photo.jpg", "Worm.vbs"}));
    EXPECT_TRUE(FileExists("e:\\worm.vbs"));
}
