#pragma once
#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are private to the platform library and its own tests"
#endif
// DOS attributes kept by a Linux file system: read-only in the write bits,
// hidden, system, archive and temporary in the "user.DOSATTRIB" extended
// attribute (the "0x22" text other programs write).

#include <cstdint>
#include <filesystem>

#include <sys/types.h>

namespace platform {

bool hasWriteBits(mode_t mode);
// The attribute bits stored beside a file; 0 when there are none.
std::uint32_t storedAttributes(const std::filesystem::path& file);
// Stores the bits (removes the attribute for 0); false when the file
// system keeps no extended attributes.
bool storeAttributes(const std::filesystem::path& file, std::uint32_t bits);
// SetFileAttributesA on a POSIX path (links followed).
bool setDosAttributes(const std::filesystem::path& file, std::uint32_t attributes);

}  // namespace platform
