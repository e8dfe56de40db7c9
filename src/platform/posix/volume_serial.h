#pragma once
#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are private to the platform library and its own tests"
#endif
// Volume serial numbers from file-system UUIDs.
//
// udev names a link in /dev/disk/by-uuid after the UUID of the file system
// on each block device, readable without special rights. FAT and exFAT
// carry their serial number as "ABCD-1234"; NTFS its 64-bit serial as 16 hex
// digits, of which Windows reports the low 32 bits; for other file systems
// the serial is the first 32 bits of the UUID.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The serial a Windows system reports for a file system with this UUID;
// nullopt for a UUID of none of the three forms.
std::optional<std::uint32_t> serialFromUuid(std::string_view uuid);

// The UUID of the file system that holds a POSIX path, found among the
// links of a by-uuid folder; nullopt when none leads to its device.
std::optional<std::string> volumeUuidOf(const std::filesystem::path& path, const std::filesystem::path& byUuidFolder);

}  // namespace platform
