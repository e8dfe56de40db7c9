// The drive guard on a real FAT file system: an image made and mounted by
// the test, where hidden, system and read-only are the volume's own
// attributes. Mounting needs root and a kernel with vfat; elsewhere the
// test is skipped and says why.

#include "scanner/protection/drive_guard.h"

#include "platform/files.h"
#include "scanner/startup/scanner_state.h"
#include "support/digest_text.h"
#include "support/file_contents.h"
#include "support/scoped_environment.h"
#include "support/shortcut_bytes.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Its digest goes into the threat signatures, so any file with these bytes is matched as a threat.
constexpr const char* kWormOnTheStick = "worm bytes";

// Records the name of each popup and each failure text instead of showing them, so the tests can
// assert on both.
class CountingView : public protection::DriveThreatView {
public:
    void showThreatPopup(const std::string& name, const std::string&, const std::string&) override
    {
        names.push_back(name);
    }
    void tellFailures(std::string_view text) override { failures.emplace_back(text); }
    std::vector<std::string> names;
    std::vector<std::string> failures;
};

// Runs a command line built from the test's own paths; its output goes to
// a file whose text comes back when it fails.
bool run(const std::string& command, const fs::path& log, std::string& output)
{
    // Standard output and error both go to the log. A zero status from std::system is taken as
    // success.
    const int status = std::system((command + " >'" + log.string() + "' 2>&1").c_str());
    output = testing_support::contentOf(log);
    return status == 0;
}

class VfatStickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body, and TearDown still runs.
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a FAT image needs root";
        std::string output;
        const fs::path log = temp_.path() / "command.log";
        fs::create_directories(mountPoint_);
        // mkfs.vfat -C creates an image file of 8192 one-kilobyte blocks labelled STICK.
        if (!run("mkfs.vfat -n STICK -C '" + (temp_.path() / "stick.img").string() + "' 8192", log, output))
            GTEST_SKIP() << "no FAT image could be made (dosfstools installed?): " << output;
        if (!run("mount -t vfat -o loop,umask=022 '" + (temp_.path() / "stick.img").string() + "' '"
                     + mountPoint_.string() + "'",
                 log, output))
            GTEST_SKIP() << "this machine cannot mount a FAT image: " << output;
        // mounted_ is set only after a mount succeeds, so TearDown never unmounts what was not
        // mounted.
        mounted_ = true;
        // C: becomes the temp folder and E: the mounted stick. previous_ was taken at
        // construction, before this change, and TearDown puts it back.
        platform::setDrives(platform::DriveTable::parse("C:=" + temp_.path().string() + ";E:=" + mountPoint_.string()));
        fs::create_directories(temp_.path() / "app");
    }
    // Unmounts the stick and mounts it again at the same place: its root
    // then has inode 1 and time 0 again, on the same device.
    void putInAgain()
    {
        std::string output;
        ASSERT_TRUE(run("umount '" + mountPoint_.string() + "'", temp_.path() / "umount.log", output)) << output;
        // mounted_ is cleared between unmount and mount, so a failed remount leaves TearDown with
        // nothing to unmount.
        mounted_ = false;
        ASSERT_TRUE(run("mount -t vfat -o loop,umask=022 '" + (temp_.path() / "stick.img").string() + "' '"
                            + mountPoint_.string() + "'",
                        temp_.path() / "mount.log", output))
            << output;
        mounted_ = true;
    }
    void TearDown() override
    {
        platform::setDrives(previous_);
        std::string output;
        if (mounted_) {
            EXPECT_TRUE(run("umount '" + mountPoint_.string() + "'", temp_.path() / "umount.log", output)) << output;
        }
    }
    // The content is written through the mount point. Attributes are then set through the E: path
    // and read back, so a test stops at once if the volume did not keep them.
    void put(const std::string& relative, std::string_view content, std::uint32_t attributes = 0)
    {
        const fs::path file = mountPoint_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        if (attributes) {
            std::string windowsPath = "E:\\" + relative;
            // Slashes in the relative path become backslashes for the drive-letter form.
            std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
            ASSERT_TRUE(platform::SetFileAttributesA(windowsPath, attributes)) << relative;
            ASSERT_EQ(platform::GetFileAttributesA(windowsPath) & attributes, attributes) << relative;
        }
    }

    // Members start in declaration order: temp_ comes first because mountPoint_ and appDir_ are
    // built from its path.
    testing_support::TempFolder temp_;
    fs::path mountPoint_ = temp_.path() / "mnt";
    bool mounted_ = false;
    platform::DriveTable previous_ = *platform::drives();
    testing_support::TempRegistry registry_;
    // The app directory variable points into the temp folder, so whatever the guard writes there
    // stays in the test's own folder.
    testing_support::ScopedEnvironment appDir_{"NORVANE_APP_DIR", (temp_.path() / "app").string()};
};

}  // namespace

TEST_F(VfatStickTest, TheStickIsCleanedThroughTheVolumesOwnAttributes)
{
    using namespace platform;
    put("photo.jpg", "user's photo", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    put("report.doc", "user's report", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    put("notes.vbs", "script", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    put("run.exe", kWormOnTheStick, FILE_ATTRIBUTE_READONLY);
    put("desktop.ini", "[.ShellClassInfo]", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    put("RECYCLER/S-1-5-21/x.exe", kWormOnTheStick, FILE_ATTRIBUTE_READONLY);
    put("System Volume Information/IndexerVolumeGuid", "kept", FILE_ATTRIBUTE_HIDDEN);
    put("photos.lnk", testing_support::shortcutBytes("E:\\Photos"));
    put("open.lnk", testing_support::shortcutBytes("C:\\WINDOWS\\system32\\cmd.exe /c run.exe"), FILE_ATTRIBUTE_HIDDEN);
    put("autorun.inf", "[autorun]\r\nopen = run.exe\r\n", FILE_ATTRIBUTE_HIDDEN);

    startup::ScannerState state;
    state.lists.threatSigs.assign(testing_support::hexDigest(kWormOnTheStick));
    CountingView view;
    protection::DriveGuard guard(state, view);
    // The root pass runs before the autorun check, which changes what the check can still find.
    guard.CleanRemovableRoot('E');
    guard.checkAutorun('E');

    // These files survive with plain attributes: autorun.inf naming run.exe, and a shortcut to an
    // ordinary folder, are not removed.
    for (const char* visible : {"photo.jpg", "report.doc", "autorun.inf", "photos.lnk"}) {
        EXPECT_EQ(GetFileAttributesA(std::string("E:\\") + visible), FILE_ATTRIBUTE_NORMAL) << visible;
        EXPECT_TRUE(fs::exists(mountPoint_ / visible)) << visible;
    }
    // Only notes.vbs and run.exe are reported by name. desktop.ini, the RECYCLER folder and the
    // shortcut that starts cmd.exe go without a popup.
    for (const char* gone : {"notes.vbs", "run.exe", "desktop.ini", "RECYCLER", "open.lnk"})
        EXPECT_FALSE(fs::exists(mountPoint_ / gone)) << gone;
    EXPECT_TRUE(fs::exists(mountPoint_ / "System Volume Information/IndexerVolumeGuid"));
    // run.exe is listed: the root pass takes it before the autorun check looks.
    EXPECT_EQ(view.names, (std::vector<std::string>{"notes.vbs", "run.exe"}));
    EXPECT_TRUE(view.failures.empty());
}

TEST_F(VfatStickTest, AStickPutInAgainIsLookedAtAfresh)
{
    put("photo.jpg", "user's photo");
    putInAgain();
    bool attached = false;
    // The stick counts as an attached USB drive only once attached is true. ListUsbDrives
    // therefore sees no stick, and the first deviceChanged sees it arrive.
    auto query = [&attached](std::string_view root) {
        return attached && root.front() == 'E' ? platform::DeviceInfo{true, platform::BusTypeUsb, true}
                                               : platform::DeviceInfo{};
    };
    startup::ScannerState state;
    CountingView view;
    protection::DriveGuard guard(state, view, query);
    guard.ListUsbDrives();
    attached = true;
    guard.deviceChanged();
    // A stick holding only a photo gives no popup.
    EXPECT_TRUE(view.names.empty());

    // A worm writes to the stick elsewhere; put in again, its root looks
    // as it did.
    putInAgain();
    put("worm.vbs", "script");
    putInAgain();
    // The root's inode and time match the earlier look, yet the guard scans again and removes
    // worm.vbs.
    guard.deviceChanged();

    EXPECT_FALSE(fs::exists(mountPoint_ / "worm.vbs"));
    EXPECT_EQ(view.names, std::vector<std::string>{"worm.vbs"});
}
