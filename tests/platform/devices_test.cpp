// The devices behind drive roots and the notification of mount changes.
// The parts that need a mounted file system of the test's own run as root
// only, and are skipped elsewhere.

#include "platform/device_changes.h"
#include "platform/devices.h"
#include "platform/files.h"

#include "support/file_contents.h"
#include "support/qt_event_loop.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// DrivesSet installs a drive table parsed from text for its lifetime, then puts back the table
// that was in force. previous_ has a default member initializer, so it copies the old table before
// the constructor body replaces it. Copying is deleted so that the old table is restored only
// once.
class DrivesSet {
public:
    explicit DrivesSet(const std::string& table) { platform::setDrives(platform::DriveTable::parse(table)); }
    ~DrivesSet() { platform::setDrives(previous_); }
    DrivesSet(const DrivesSet&) = delete;
    DrivesSet& operator=(const DrivesSet&) = delete;

private:
    platform::DriveTable previous_ = *platform::drives();
};

}  // namespace

TEST(Devices, TheDriveStringsListEveryRootInLetterOrder)
{
    DrivesSet drives("Z:=/;C:=/srv;E:=/media/u/STICK");
    // The roots come sorted by letter, each as letter, colon, backslash and NUL, with one more NUL
    // at the end: 3 × 4 + 1 = 13 bytes, a length given explicitly so the embedded NULs are kept.
    EXPECT_EQ(platform::GetLogicalDriveStrings(), std::string("C:\\\0E:\\\0Z:\\\0\0", 13));
}

TEST(Devices, ARootOnNoBlockDeviceIsNotValid)
{
    DrivesSet drives("P:=/proc;Z:=/");
    // /proc is on no block device, Q: has no root, and an empty string or a bare letter is no root
    // at all; none of them is valid or removable.
    for (const char* root : {"P:\\", "Q:\\", "", "P"}) {
        SCOPED_TRACE(root);
        const platform::DeviceInfo info = platform::GetDeviceInfo(root);
        EXPECT_FALSE(info.valid);
        EXPECT_FALSE(info.removableMedia);
    }
}

TEST(Devices, AnImageMountedThroughALoopDeviceIsAFixedFileBackedDisk)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an image needs root";
    testing_support::TempFolder temp;
    const fs::path image = temp.path() / "disk.img";
    const fs::path mountPoint = temp.path() / "mnt";
    fs::create_directories(mountPoint);
    // Each command's output goes to a log file that the skip messages show.
    const std::string quiet = " >'" + (temp.path() / "log").string() + "' 2>&1";
    if (std::system(("mkfs.ext2 -q -F '" + image.string() + "' 1024" + quiet).c_str()) != 0)
        GTEST_SKIP() << "no image could be made: " << testing_support::contentOf(temp.path() / "log");
    if (std::system(("mount -o loop '" + image.string() + "' '" + mountPoint.string() + "'" + quiet).c_str()) != 0)
        GTEST_SKIP() << "this machine cannot mount an image: " << testing_support::contentOf(temp.path() / "log");
    platform::DeviceInfo info;
    {
        DrivesSet drives("F:=" + mountPoint.string());
        info = platform::GetDeviceInfo("F:\\");
    }
    // The image is unmounted before the expectations, so a failed check never leaves the mount
    // behind.
    EXPECT_EQ(std::system(("umount '" + mountPoint.string() + "'").c_str()), 0);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.busType, platform::BusTypeFileBackedVirtual);
    EXPECT_FALSE(info.removableMedia);
}

TEST(Devices, AChangeOfTheMountTableIsNotified)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    testing_support::ensureCoreApplication();
    testing_support::TempFolder temp;
    DrivesSet drives("C:=" + temp.path().string());
    platform::DeviceChanges changes;
    // Without a watch on the mount table nothing could be notified, so the test stops here.
    ASSERT_TRUE(changes.watchesMounts());
    int notified = 0;
    QObject::connect(&changes, &platform::DeviceChanges::changed, [&notified] { ++notified; });
    // Changes other programs made meanwhile are let through first.
    testing_support::runEventsUntil([] { return false; }, std::chrono::milliseconds(100));
    const int before = notified;

    const fs::path mountPoint = temp.path() / "mnt";
    fs::create_directories(mountPoint);
    ASSERT_EQ(::mount("none", mountPoint.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    // Any notification after the baseline counts; the tmpfs mount is what should cause one.
    const bool seen = testing_support::runEventsUntil([&] { return notified > before; });
    EXPECT_EQ(::umount(mountPoint.c_str()), 0);
    EXPECT_TRUE(seen);
}
