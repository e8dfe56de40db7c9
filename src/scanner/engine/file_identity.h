#pragma once
// What the scanner knows about a file: its digest, its version fields, the
// forms of its path, and whether it is one of the product's own programs.

#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/os_version.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Asked before each block a digest reads: it may wait (a paused scan), and
// false gives the file up.
using ReadGate = std::function<bool()>;

// The digest bytes of the content an open file had when it was opened: a
// file that grows meanwhile (a log, a download) is hashed to that length
// and cannot hold the scan. Nullopt when it cannot be read, or when the
// gate gives it up.
std::optional<platform::Md5Digest> HashOpenFile(platform::ReadOnlyFile& file, const ReadGate& gate = {});
// The same for a file by path. The block size is the caller's; reads are
// made in large blocks anyway.
std::optional<platform::Md5Digest> HashFile(std::string_view windowsPath, std::size_t blockSize,
                                            const ReadGate& gate = {});

// Seconds elapsed since some fixed start; replaced by tests.
using SecondsClock = std::function<std::int64_t()>;
std::int64_t steadySeconds();

// 32 upper-case hex digits, or "" when the file cannot be hashed. A digest
// that took more than 20 seconds keeps "0" for the bytes not yet written.
std::string GetFileMD5HashCode(std::string_view windowsPath, std::size_t blockSize,
                               const SecondsClock& clock = steadySeconds, const ReadGate& gate = {});
// The same for a file the caller opened.
std::string GetFileMD5HashCode(platform::ReadOnlyFile& file, const SecondsClock& clock = steadySeconds,
                               const ReadGate& gate = {});

// The ten text properties of a version resource.
struct FileVersionInfo {
    std::string CompanyName, FileDescription, FileVersion, InternalName, OriginalFilename, LegalCopyright,
        ProductVersion, ProductName, Comments, BuildID;

    // Empties the ten properties and reads them from the file's resource.
    void GetFileVersionInfo(std::string_view windowsPath, const SecondsClock& clock = steadySeconds);
    // The same, from a version buffer as the platform returns it.
    void readBuffer(std::string_view buffer, const SecondsClock& clock = steadySeconds);
};

// Company, product and version as a lookup item carries them.
struct VersionFields {
    std::string company, product, version;
};
VersionFields versionfields(FileVersionInfo& record, std::string_view windowsPath);
VersionFields versionfields(const FileVersionInfo& record);

// "&" becomes a space; "?", "[" and "<" are removed.
std::string lookupCharacters(std::string_view text);

// The forms of a listed entry.
std::string fileNameOf(std::string_view entry);
std::string hashingPathOf(std::string_view entry);
std::string normalisedPathOf(std::string_view entry);

bool isownfile(std::string_view hashingPath);

std::string GetOSName(const platform::OsVersionInfo& version);
std::string GetOSName();

}  // namespace engine
