#include "platform/posix/path_at.h"

#include <climits>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Relative pieces handed to openat stay below this length.
constexpr std::size_t kPieceLimit = PATH_MAX - 1;

// A folder descriptor that closes itself; AT_FDCWD for short paths.
class FolderFd {
public:
    explicit FolderFd(int fd) : fd_(fd) {}
    FolderFd(FolderFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FolderFd& operator=(FolderFd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~FolderFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0 || fd_ == AT_FDCWD; }

private:
    int fd_;
};

// The folder that holds the last component of a long path, opened piece
// by piece, and that component's name; the path itself when it is short.
struct Anchored {
    FolderFd folder;
    std::string_view rest;
};

Anchored anchor(std::string_view path)
{
    if (path.size() < kPieceLimit)
        return {FolderFd(AT_FDCWD), path};
    const std::size_t lastSlash = path.find_last_of('/');
    std::string_view folderPart = path.substr(0, lastSlash + 1);
    std::string_view leaf = path.substr(lastSlash + 1);

    FolderFd folder(AT_FDCWD);
    while (!folderPart.empty()) {
        // The longest piece that ends at a separator and fits; none when
        // one component is longer than any name can be.
        const std::size_t cut =
            folderPart.size() < kPieceLimit ? folderPart.size() : folderPart.rfind('/', kPieceLimit - 1) + 1;
        if (cut == 0)
            return {FolderFd(-1), leaf};
        const std::string piece(folderPart.substr(0, cut));
        FolderFd next(::openat(folder.get(), piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.valid())
            return {FolderFd(-1), leaf};
        folder = std::move(next);
        folderPart.remove_prefix(cut);
    }
    return {std::move(folder), leaf.empty() ? std::string_view(".") : leaf};
}

}  // namespace

std::optional<struct stat> statPath(const std::filesystem::path& path, LinkRule rule)
{
    Anchored at = anchor(path.native());
    struct stat st {};
    const int flags = rule == LinkRule::NoFollow ? AT_SYMLINK_NOFOLLOW : 0;
    if (!at.folder.valid() || ::fstatat(at.folder.get(), std::string(at.rest).c_str(), &st, flags) != 0)
        return std::nullopt;
    return st;
}

int openPath(const std::filesystem::path& path, int flags)
{
    Anchored at = anchor(path.native());
    if (!at.folder.valid())
        return -1;
    return ::openat(at.folder.get(), std::string(at.rest).c_str(), flags);
}

DIR* openFolder(const std::filesystem::path& path)
{
    const int fd = openPath(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return dir;
}

}  // namespace platform
