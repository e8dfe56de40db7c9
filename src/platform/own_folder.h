#pragma once
// A folder that belongs to this process's user alone, such as the list
// cache: files in it are read and written only through the folder opened
// once and checked, so nobody else can put a link or a pipe in the way. A
// program run as root with another user's cache folder would otherwise
// overwrite whatever file a planted link names.

#include "platform/files.h"

#include <optional>
#include <string_view>

namespace platform {

class OwnFolder {
public:
    // Opens the folder at a Windows path. It must be a folder, not a
    // symbolic link, owned by this process's user, and writable by nobody
    // else; nullopt otherwise (or when it is missing).
    static std::optional<OwnFolder> open(std::string_view windowsPath);
    OwnFolder(OwnFolder&& other) noexcept;
    OwnFolder& operator=(OwnFolder&& other) noexcept;
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    ~OwnFolder();

    // Opens a regular file of the folder for reading; a symbolic link, a
    // pipe or a device is refused, never followed or waited on.
    ReadOnlyFile openFile(std::string_view name) const;
    // Makes a file of the folder hold exactly content, readable by its
    // owner only: the bytes go to a new file in the folder, reach the disk
    // and are renamed over the name. Whatever the name held before (a
    // link, a hard link to another file) is replaced, never written
    // through. False when the file cannot be written.
    [[nodiscard]] bool replaceFile(std::string_view name, std::string_view content) const;

private:
    explicit OwnFolder(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace platform
