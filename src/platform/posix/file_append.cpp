// Appending to a text file, all or nothing.

#include "platform/files.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/folder_cache.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool appendToFile(std::string_view windowsPath, std::string_view bytes)
{
    auto path = mapPath(windowsPath);
    if (!path) {
        noteFileError(ENOENT);
        return false;
    }
    // O_NONBLOCK: opening a pipe that nobody reads would wait for a reader
    // (it fails instead); writes to a regular file are the same with it.
    Descriptor file(::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0) {
        noteFileError();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        noteFileError(EISDIR);
        return false;
    }
    FolderCache::instance().forget(path->parent_path());
    if (writeAll(file.get(), bytes)) {
        if (file.close())
            return true;
        noteFileError();
    }
    // Take back what part of the bytes reached the file.
    if (file.get() >= 0)
        static_cast<void>(::ftruncate(file.get(), st.st_size));
    return false;
}

}  // namespace platform
