#pragma once
// Files and folders addressed by Windows paths.
//
// The product reasons in Windows paths ("C:\WINDOWS\notepad.exe"). This
// header maps them onto the POSIX file system through a drive table and
// offers the file operations the product needs with their Windows meaning.

#include "platform/file_stamp.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Drive letters (upper case) mapped to POSIX folders.
class DriveTable {
public:
    // "C:=/srv/win;E:=/media/u/STICK"; malformed parts are ignored.
    static DriveTable parse(std::string_view text);
    // NORVANE_DRIVES when set, else Z: is "/" and C: the Wine prefix's
    // drive_c ($WINEPREFIX, else ~/.wine) when it exists, otherwise "/";
    // mounted USB drives take the next free letters from D: on.
    static DriveTable fromEnvironment();
    // The same, where a medium still mounted keeps the letter it has in
    // previous (when given), so that letters do not move when another
    // medium goes.
    static DriveTable fromEnvironment(const DriveTable* previous);

    void set(char letter, std::filesystem::path root);
    std::optional<std::filesystem::path> root(char letter) const;
    const std::map<char, std::filesystem::path>& drives() const { return drives_; }

    // Drives on removable media: the media mounts of fromEnvironment, and
    // those the drive guard found on a USB device. A medium put in again
    // can repeat the root's path, device, inode and time of the one before
    // (a FAT root has inode 1 and time 0), so their folders are never
    // listed from a cache.
    void setRemovable(char letter);
    bool isRemovable(char letter) const;
    // Whether an absolute POSIX path is a removable drive's root or lies
    // below one.
    bool onRemovableMedium(const std::filesystem::path& posix) const;

    // The drive whose root is the longest prefix of an absolute POSIX path,
    // then the rest with "\" separators: "/srv/win/a/b" -> "C:\a\b".
    std::string toWindowsPath(const std::filesystem::path& posix) const;

private:
    std::map<char, std::filesystem::path> drives_;
    std::set<char> removable_;
};

// The process-wide table, read from the environment on first use. A
// snapshot: a table set meanwhile does not change it under its reader.
std::shared_ptr<const DriveTable> drives();
// Replaces the process-wide table (tests, and the drive guard when a stick
// is attached). Cached folder listings under every root that came, went or
// changed are dropped: another medium may now be there.
void setDrives(DriveTable table);
// Reads the table from the environment again, keeping the letters of the
// media still mounted (nothing changes when NORVANE_DRIVES sets it).
void refreshDrives();
// Marks a drive of the process-wide table as removable media (the drive
// guard, when the drive's device says so).
void markRemovable(char letter);

// "C:\WINDOWS", or NORVANE_WINDIR.
std::string windowsFolder();
// The folder of the running executable as a Windows path, without a
// trailing "\"; NORVANE_APP_DIR (a POSIX folder) overrides it.
std::string applicationFolder();

// The product's folder in the user's cache, as a Windows path:
// $XDG_CACHE_HOME/norvane, else ~/.cache/norvane; created when missing,
// and kept to its owner alone (0700). Nullopt when there is no such folder
// and it cannot be made, or when it is not this user's own folder (a
// symbolic link, or another user's).
std::optional<std::string> userCacheFolder();
// The same folder as a POSIX path, for what is not reached as a Windows
// file (the scanner's single-instance lock and socket).
std::optional<std::filesystem::path> userCacheFolderPath();

// Resolves an existing file or folder, case-insensitively, one component at
// a time (exact match first). "\x" is taken on the Windows drive; a path
// without a drive is relative to the working folder. Nothing found: nullopt.
std::optional<std::filesystem::path> resolvePath(std::string_view windowsPath);
// Like resolvePath, but components that do not exist yet are kept as
// written, so that a file can be created under that name; like Windows, a
// new last name loses the blanks and dots that end it. Nullopt only when
// the drive is unknown.
std::optional<std::filesystem::path> mapPath(std::string_view windowsPath);
std::string toWindowsPath(const std::filesystem::path& posix);
// Whether a path given on a command line is a Windows path: one with a
// drive letter or a "\", unless it names something as a POSIX path ("\" is
// a letter of POSIX names: "a\b.exe").
bool isWindowsPath(const std::string& path);

// A POSIX name as a Windows path shows it: the characters a Windows name
// cannot hold (\ : * ? " < > |) become the private-use characters U+F000
// plus their code (in UTF-8), so that a name such as "a\b.exe" stays one
// component and its fields never split a record. posixNameOf maps back.
std::string windowsNameOf(std::string_view posixName);
std::string posixNameOf(std::string_view windowsName);

// Windows file attribute bits.
enum : std::uint32_t {
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_HIDDEN = 0x2,
    FILE_ATTRIBUTE_SYSTEM = 0x4,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    FILE_ATTRIBUTE_TEMPORARY = 0x100,
    INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
};

bool FileExists(std::string_view windowsPath);
bool DirectoryExists(std::string_view windowsPath);
// Size in bytes, or -1 when the file cannot be found.
std::int64_t FileLength(std::string_view windowsPath);
// INVALID_FILE_ATTRIBUTES when the path names nothing.
std::uint32_t GetFileAttributesA(std::string_view windowsPath);
bool SetFileAttributesA(std::string_view windowsPath, std::uint32_t attributes);
[[nodiscard]] bool CopyFileA(std::string_view from, std::string_view to, bool failIfExists);
[[nodiscard]] bool DeleteFileA(std::string_view windowsPath);

// One entry of a folder listing.
struct FolderEntry {
    std::string name;
    bool isDirectory = false;  // a folder, or a link to one
    bool isLink = false;       // a symbolic link: searches do not descend into it
};
// The entries of a folder whose names match a mask ("*", "*.exe";
// case-insensitive, "*" and "?" wildcards), "." and ".." left out, in the
// order an NTFS volume lists them (case-insensitive by name). A folder that
// cannot be listed gives an empty list.
std::vector<FolderEntry> listFolder(std::string_view windowsFolder, std::string_view mask);
// Windows wildcard match ("*", "?"), without regard to ASCII letter case.
bool matchesMask(std::string_view name, std::string_view mask);
// The same as listFolder, with nullopt when the folder cannot be listed (missing,
// unreadable), for callers that report it.
std::optional<std::vector<FolderEntry>> readFolder(std::string_view windowsFolder, std::string_view mask);

// A file opened for sequential reading; the raw reads of hashing and of the
// version-resource reader.
class ReadOnlyFile {
public:
    // Opens an existing regular file; never creates one, and refuses
    // folders, pipes and devices. isOpen() tells.
    explicit ReadOnlyFile(std::string_view windowsPath);
    static ReadOnlyFile openPosix(const std::filesystem::path& posix);
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    bool isOpen() const { return fd_ >= 0; }
    std::int64_t size() const;
    // The size the file had when it was opened (0 when it is not open).
    std::int64_t openedSize() const { return openedSize_; }
    // Reads up to size bytes at the current position; 0 at the end, -1 on error.
    std::int64_t read(void* buffer, std::size_t size);
    // Reads up to size bytes at an offset without moving the position.
    std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    // The stamp of the open file (defined with fileStamp); nullopt when it
    // is not open.
    std::optional<FileStamp> stamp() const;

private:
    friend class OwnFolder;  // opens files relative to a folder it holds
    ReadOnlyFile() = default;
    int fd_ = -1;
    std::int64_t openedSize_ = 0;
};

// The whole content of a file; nullopt when it cannot be read.
std::optional<std::string> readWholeFile(std::string_view windowsPath);

enum class ReplaceResult {
    Written,
    CannotCreate,
    WriteFailed,
    OwnerNotKept,      // the file's owner or group could not be given to the new file
    HardLinksNotKept,  // the file has other hard links, which the new file would not share
};
// Makes a file hold exactly content, all or nothing: the bytes go to a new
// file beside it, reach the disk, and then take the file's place in one
// step, so a failure or a crash leaves the old file (or none) intact. A
// replaced file keeps its owner, group and permission bits but not its DOS
// attributes; where the owner cannot be kept, or the file has other hard
// links, nothing is written. New files left beside it by writers that died
// are removed first.
[[nodiscard]] ReplaceResult writeFileReplacing(std::string_view windowsPath, std::string_view content);

// The same replacement written step by step, for content too large to hold
// whole: the bytes go to the new file beside the target as they come,
// finish() puts them on the disk, and commit() makes them the file's in
// one step. Until then the file keeps its old bytes; a replacement that is
// never committed (or is dropped) removes its new file.
class FileReplacement {
public:
    explicit FileReplacement(std::string_view windowsPath);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Written when the new file is ready for bytes; why not otherwise.
    ReplaceResult opened() const { return opened_; }
    // False when the bytes could not be written (lastFileErrorText says why).
    [[nodiscard]] bool write(std::string_view bytes);
    // The bytes written reach the disk and the new file is closed.
    [[nodiscard]] bool finish();
    // The finished new file takes the file's place.
    [[nodiscard]] bool commit();

private:
    ReplaceResult opened_ = ReplaceResult::CannotCreate;
    int fd_ = -1;
    std::filesystem::path target_;
    std::filesystem::path sibling_;
    bool finished_ = false;
    bool committed_ = false;
};

// Why the last writing operation below (appendToFile, writeFileReplacing,
// createPrivateFolder, copyFileExact) that failed in this thread failed, as
// the system words it ("Not a directory", "No space left on device").
std::string lastFileErrorText();

// Appends bytes to a file, creating it when missing. A write that fails
// part-way (a full disk) is taken back, so the file never ends in a torn
// line; false then.
[[nodiscard]] bool appendToFile(std::string_view windowsPath, std::string_view bytes);

// The permission bits of a file (07777 of its mode); nullopt when it is missing.
std::optional<std::uint32_t> filePermissions(std::string_view windowsPath);
// The same for a regular file in the path's own place only: nullopt for a
// link there (which is not followed), a folder, a pipe or a device.
std::optional<std::uint32_t> regularFilePermissions(std::string_view windowsPath);

// Creates a folder only its owner may enter (0700), or makes an existing
// one so; false when neither is possible.
[[nodiscard]] bool createPrivateFolder(std::string_view windowsPath);

enum class CopyResult { Copied, SourceUnreadable, CannotCreate, WriteFailed };
// Copies a file's bytes to `to`, which gets exactly the permission bits
// given. The bytes go to a new file beside the target and take its place
// only once all of them are on disk: a failure at any point (an unreadable
// source, a full disk, a short copy) leaves no file at the target, or the
// old one when `replace` is set. Without `replace` an existing target is
// CannotCreate. A link in the target's own place is never followed: with
// `replace` the copy takes the link's place and the file it named stays as
// it was; without, the link is an existing target.
[[nodiscard]] CopyResult copyFileExact(std::string_view from, std::string_view to, std::uint32_t permissions,
                                       bool replace);

}  // namespace platform
