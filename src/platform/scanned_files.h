#pragma once
// Files at paths that came from a scan.
//
// Between a scan and an action on what it found, anyone who may write to a
// folder of the path can put a link where the file or one of its folders
// was. Everything here walks such a path from its drive's root one name at
// a time without following a link, and acts on what is at the path itself
// or on nothing: never on what a link points to. The drive's root itself
// may be a link ("/tmp" as a drive): the drive table names it.

#include "platform/files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class PathRefusal {
    UnknownDrive,
    Missing,      // a folder of the path, or the file, is not there
    ThroughLink,  // a folder of the path, or the file itself, is now a link
    NotAFile,     // the path names a folder, a pipe or a device
    NotAFolder,   // a folder of the path is a file
};

struct PathProblem {
    PathRefusal refusal = PathRefusal::Missing;
    std::string at;  // the Windows path of the part that is a link or missing

    // "C:\shared\x is a link" and the like, for the user.
    std::string text() const;
};

enum class RemoveResult {
    Removed,
    Replaced,  // the name no longer names the file that was opened: left alone
    Gone,      // nothing has the name any more
    Failed,    // read-only, or no rights
};

// Which file a file is, whatever names it: its device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A regular file at a path from a scan, opened without following links and
// kept open: what is done through it is done to that file, whatever the
// path names later.
class ScannedFile {
public:
    explicit ScannedFile(std::string_view windowsPath);
    // The program file of a running process whose file was deleted, opened
    // through the process (imagePath: /proc/PID/exe as a Windows path, as
    // ProcessModules::deletedImage gives it) while it runs: the file stays
    // readable once the process has ended. Only a file no name leads to any
    // more is taken, so a process id given meanwhile to another program is
    // not mistaken for it. It has no name to remove: remove() says Gone.
    static ScannedFile processImage(std::string_view imagePath);
    ScannedFile(ScannedFile&& other) noexcept;
    ScannedFile& operator=(ScannedFile&& other) noexcept;
    ScannedFile(const ScannedFile&) = delete;
    ScannedFile& operator=(const ScannedFile&) = delete;
    ~ScannedFile();

    bool isOpen() const { return file_ >= 0; }
    // Why the file was not opened; nullopt when it was.
    const std::optional<PathProblem>& problem() const { return problem_; }
    // The permission bits of the opened file; 0 when none is open.
    std::uint32_t permissions() const;
    // Which file was opened; nullopt when none is open.
    std::optional<FileIdentity> identity() const;

    // The opened file, opened again for reading: the same file, whatever
    // the path names now. Not open when no file is.
    ReadOnlyFile openForReading() const;
    // Copies the file's bytes to `to` as copyFileExact does, never replacing
    // a file there.
    [[nodiscard]] CopyResult copyTo(std::string_view to, std::uint32_t permissions) const;
    // SetFileAttributesA of the opened file.
    bool setAttributes(std::uint32_t attributes) const;
    // Removes the file's name from the folder it was opened in, only when
    // that name still names the file that was opened (its device and inode);
    // like Windows, a read-only file is not removed. The name is moved to a
    // name of its own before the unlink, so a file swapped in meanwhile is
    // checked too and gets its name back.
    [[nodiscard]] RemoveResult remove() const;

private:
    ScannedFile() = default;
    // The opened file as its own path, for the calls that take one.
    std::filesystem::path self() const;

    std::optional<PathProblem> problem_;
    int folder_ = -1;  // the folder it was opened in
    int file_ = -1;    // the file itself (O_PATH)
    std::string leaf_;
    std::filesystem::path folderPath_;
};

enum class PlaceResult {
    Placed,
    Exists,   // something is at the path already: left as it is
    Refused,  // a link on the way or at the path (see the problem)
    SourceUnreadable,
    CannotCreate,  // also for a folder of the path that is missing or a file (lastFileErrorText says)
    WriteFailed,
};
struct Placement {
    PlaceResult result = PlaceResult::Placed;
    std::optional<PathProblem> problem;  // for Refused
};

// Puts a copy of the file `from` (the product's own) at a path from a scan,
// with exactly the permission bits given. Folders are not created, nothing
// at the path is replaced (a link there is Refused, anything else is
// Exists), and the bytes appear there whole or not at all.
[[nodiscard]] Placement placeFile(std::string_view from, std::string_view scannedPath, std::uint32_t permissions);

}  // namespace platform
