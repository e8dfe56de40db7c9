/*
 * Checks how a file-system UUID string becomes a 32-bit volume serial, or is rejected, and how a
 * path's UUID is found from a folder of links named by UUID. The second test builds its own link
 * folder instead of using the system's. It gets the path's block device from a sysfs helper and is
 * skipped when there is none, since only a link to that device can match.
 */
#include "platform/posix/volume_serial.h"
#include "platform/volumes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace platform;
using testing_support::TempFolder;

namespace {

// The block device under a path, through sysfs; nullopt when there is none
// (a file system without one, or no /sys).
std::optional<fs::path> blockDeviceOf(const fs::path& path)
{
    // stat fills st_dev, the device number of the file system holding the path; its major and
    // minor numbers name the sysfs entry read below.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // When that sysfs entry does not exist, the stream fails, the loop below reads no line and the
    // result is nullopt.
    std::ifstream uevent("/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":"
                         + std::to_string(minor(info.st_dev)) + "/uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line.starts_with("DEVNAME=")) {
            // substr(8) drops the eight characters of the "DEVNAME=" prefix, keeping only the
            // device's name under /dev.
            fs::path device = "/dev/" + line.substr(8);
            struct stat node {};
            // A node is taken only if it is a block device whose device number equals st_dev;
            // otherwise the search goes on through the remaining lines.
            if (::stat(device.c_str(), &node) == 0 && S_ISBLK(node.st_mode) && node.st_rdev == info.st_dev)
                return device;
        }
    }
    return std::nullopt;
}

}  // namespace

TEST(VolumeSerial, ComesFromTheFileSystemUuid)
{
    // Each case pairs a UUID string with its expected serial, or nullopt where the string must be
    // rejected.
    struct Case {
        const char* uuid;
        std::optional<std::uint32_t> serial;
    } cases[] = {
        {"ABCD-1234", 0xABCD1234},  // FAT, exFAT
        {"abcd-12ef", 0xABCD12EF},
        {"1A2B3C4D5E6F7081", 0x5E6F7081},                      // NTFS: the low half
        {"1b4e28ba-2fa1-11d2-883f-0016d3cca427", 0x1B4E28BA},  // others: the first 32 bits
        {"", std::nullopt},
        {"ABCD1234", std::nullopt},
        {"ABCG-1234", std::nullopt},
        {"1A2B3C4D5E6F708", std::nullopt},
        {"1b4e28ba-2fa1-11d2-883f-0016d3cca42", std::nullopt},
        {"2023-01-01-12-00-00-00", std::nullopt},  // ISO 9660 date stamp
    };
    // Streaming the UUID into the failure message names the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(serialFromUuid(c.uuid), c.serial) << c.uuid;
}

TEST(VolumeSerial, UuidIsTheLinkThatLeadsToTheDevice)
{
    TempFolder temp;
    auto device = blockDeviceOf(temp.path());
    if (!device)
        GTEST_SKIP() << "the temporary folder lies on no block device";

    // The test's own link folder is passed in place of the system's, so only the links made here
    // are searched.
    fs::path byUuid = temp.path() / "by-uuid";
    fs::create_directories(byUuid);
    // Neither of these two links resolves to a block device, so no UUID may be found yet.
    fs::create_symlink("/dev/null", byUuid / "0000-0001");           // not a block device
    fs::create_symlink(temp.path() / "gone", byUuid / "0000-0002");  // dangling
    EXPECT_EQ(volumeUuidOf(temp.path(), byUuid), std::nullopt);

    // Only this link resolves to the temporary folder's device, so its name is the UUID expected
    // from here on.
    fs::create_symlink(*device, byUuid / "1A2B3C4D5E6F7081");
    EXPECT_EQ(volumeUuidOf(temp.path(), byUuid), "1A2B3C4D5E6F7081");
    // A folder inside the temporary one lies on the same device and must give the same UUID.
    EXPECT_EQ(volumeUuidOf(temp.path() / "by-uuid", byUuid), "1A2B3C4D5E6F7081");
    EXPECT_EQ(volumeUuidOf(temp.path() / "missing", byUuid), std::nullopt);
    // A link folder that does not exist yields nullopt for a path that does.
    EXPECT_EQ(volumeUuidOf(temp.path(), temp.path() / "no-such-folder"), std::nullopt);
}
