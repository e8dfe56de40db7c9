/*
 * Finds the UUID of the file system that holds a path and turns it into the serial number Windows
 * would report. GetVolumeSerialNumber resolves the Windows path and passes it to volumeUuidOf.
 * volumeUuidOf gathers the path's device number, plus the block device named as the source of its
 * mount in mountinfo. It then returns the name of the first by-uuid link that leads to one of
 * those devices. serialFromUuid picks one of three UUID forms and reads 32 bits from it.
 */
#include "platform/volumes.h"
#include "platform/files.h"
#include "platform/posix/volume_serial.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool isHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Exactly eight hex digits or nothing; e.g. "ABCD1234" gives 0xABCD1234.
std::optional<std::uint32_t> hex32(std::string_view eightDigits)
{
    std::uint32_t value = 0;
    if (eightDigits.size() != 8 || !isHex(eightDigits))
        return std::nullopt;
    std::from_chars(eightDigits.data(), eightDigits.data() + 8, value, 16);
    return value;
}

bool isStandardUuid(std::string_view uuid)
{
    if (uuid.size() != 36)
        return false;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? uuid[i] != '-' : !std::isxdigit(static_cast<unsigned char>(uuid[i])))
            return false;
    }
    return true;
}

// mountinfo writes blanks and backslashes in paths as octal escapes ("\040").
std::string unescapeMountField(std::string_view field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded, e.g. "a\040b" becomes "a b";
        // any other backslash is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            auto [end, error] = std::from_chars(field.data() + i + 1, field.data() + i + 4, value, 8);
            if (error == std::errc() && end == field.data() + i + 4) {
                text += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

bool isWithin(const fs::path& path, const fs::path& folder)
{
    // Compares whole path components, so "/home/x" is within "/home" but "/homer" is not; an empty
    // folder, the starting bestMount, contains every path.
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

// The device named as the source of the mount that holds a path. On some
// file systems (btrfs) the device number a file reports is not that of its
// block device.
std::optional<dev_t> mountSourceDevice(const fs::path& path)
{
    std::ifstream mountinfo("/proc/self/mountinfo");
    std::string line, best;
    fs::path bestMount;
    while (std::getline(mountinfo, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        std::size_t separator = line.find(" - ");
        if (separator == std::string::npos)
            continue;
        std::istringstream tail(line.substr(separator + 3));
        std::string type, source;
        tail >> type >> source;
        fs::path mount = unescapeMountField(mountPoint);
        // Later mounts cover earlier ones at the same place.
        if (isWithin(path, mount)
            && std::distance(mount.begin(), mount.end()) >= std::distance(bestMount.begin(), bestMount.end())) {
            // The longest mount point holding the path wins; with >= a later line of equal length
            // replaces an earlier one.
            bestMount = mount;
            best = unescapeMountField(source);
        }
    }
    struct stat info {};
    // Only an absolute source naming a block device counts, so sources that are not device paths
    // give nullopt.
    if (best.empty() || best[0] != '/' || ::stat(best.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        return std::nullopt;
    return info.st_rdev;
}

}  // namespace

std::optional<std::uint32_t> serialFromUuid(std::string_view uuid)
{
    // FAT form: "ABCD-1234" drops the dash and reads "ABCD1234".
    if (uuid.size() == 9 && uuid[4] == '-' && isHex(uuid.substr(0, 4)) && isHex(uuid.substr(5)))
        return hex32(std::string(uuid.substr(0, 4)) + std::string(uuid.substr(5)));
    // NTFS form: the last eight of the sixteen digits are the low 32 bits, e.g. "0123456789abcdef"
    // gives 0x89abcdef.
    if (uuid.size() == 16 && isHex(uuid))
        return hex32(uuid.substr(8));
    // Other file systems: the first eight hex digits of the standard form.
    if (isStandardUuid(uuid))
        return hex32(uuid.substr(0, 8));
    return std::nullopt;
}

std::optional<std::string> volumeUuidOf(const fs::path& path, const fs::path& byUuidFolder)
{
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    struct stat info {};
    if (ec || ::stat(canonical.c_str(), &info) != 0)
        return std::nullopt;
    // Both numbers are tried because a file's st_dev may differ from its block device's number.
    std::set<dev_t> devices{info.st_dev};
    if (auto source = mountSourceDevice(canonical))
        devices.insert(*source);

    for (const auto& link : fs::directory_iterator(byUuidFolder, ec)) {
        struct stat target {};
        // stat follows each link to its device node, whose st_rdev is compared; if the folder
        // cannot be listed, the loop finds nothing.
        if (::stat(link.path().c_str(), &target) == 0 && S_ISBLK(target.st_mode) && devices.contains(target.st_rdev))
            return link.path().filename().string();
    }
    return std::nullopt;
}

std::optional<std::uint32_t> GetVolumeSerialNumber(std::string_view rootPathName)
{
    auto root = resolvePath(rootPathName);
    if (!root)
        return std::nullopt;
    auto uuid = volumeUuidOf(*root, "/dev/disk/by-uuid");
    return uuid ? serialFromUuid(*uuid) : std::nullopt;
}

}  // namespace platform
