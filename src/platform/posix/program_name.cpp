/*
 * Reads which program a process runs from its /proc folder, relative to an open folder. programOf
 * reads the exe link and drops the deleted mark only when the named file is not the running image.
 * When the link names a Wine loader, it takes the first command-line word as the program's path,
 * which firstArgument reads up to its first NUL. processIdOf picks out the /proc entries whose
 * names are process ids.
 */
#include "platform/posix/program_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace platform::posix {

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

std::string_view fileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isWineLoader(std::string_view fileName)
{
    return fileName == "wine" || fileName == "wine64" || fileName == "wine-preloader" || fileName == "wine64-preloader";
}

// The first word of a command line (its words end in NUL bytes), read
// without following a link in the file's place; a Windows path is at most
// 32,767 characters.
std::string firstArgument(int folder, const std::string& file)
{
    const int fd = ::openat(folder, file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    // Room for 32,768 characters at up to four bytes each, so the longest Windows path fits in one
    // buffer.
    std::string words(32768 * 4, '\0');
    std::size_t filled = 0;
    while (filled < words.size()) {
        const ssize_t got = ::read(fd, words.data() + filled, words.size() - filled);
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
        // Stops as soon as the bytes just read hold a NUL: the first word is then complete, and
        // the rest of the command line is never read.
        if (words.find('\0', filled - static_cast<std::size_t>(got)) < filled)
            break;
    }
    ::close(fd);
    // Cuts at the first NUL, or at the bytes filled when none came; a failed open returns empty
    // text, which programOf treats as no Windows path.
    words.resize(std::min(words.find('\0'), filled));
    return words;
}

}  // namespace

std::optional<std::uint32_t> processIdOf(std::string_view entryName)
{
    std::uint32_t id = 0;
    const char* end = entryName.data() + entryName.size();
    auto [next, error] = std::from_chars(entryName.data(), end, id);
    // Takes only whole runs of digits: "123" gives 123, while "123a", ".", "self" and the empty
    // name give nullopt.
    if (error != std::errc{} || next != end || entryName.empty())
        return std::nullopt;
    return id;
}

std::optional<ProgramPath> programOf(int folder, const std::string& processFolder, int* failure)
{
    const std::string link = processFolder + "/exe";
    char target[4096];
    const ssize_t length = ::readlinkat(folder, link.c_str(), target, sizeof target);
    // A result that fills the whole buffer may be cut short, so it is reported as ENAMETOOLONG; a
    // failed read passes its errno on.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
        if (failure)
            *failure = length < 0 ? errno : ENAMETOOLONG;
        return std::nullopt;
    }
    ProgramPath program;
    program.path.assign(target, static_cast<std::size_t>(length));
    // A program whose file was deleted or replaced; a file whose real name
    // ends in the mark is the file the link opens.
    if (program.path.ends_with(kDeletedMark)) {
        struct stat named {};
        struct stat image {};
        // If the file at the marked path is the image itself (same device and inode), its real
        // name ends in the mark and is kept.
        const bool same = ::stat(program.path.c_str(), &named) == 0 && ::fstatat(folder, link.c_str(), &image, 0) == 0
            && named.st_dev == image.st_dev && named.st_ino == image.st_ino;
        if (!same) {
            program.path.resize(program.path.size() - kDeletedMark.size());
            program.deleted = true;
        }
    }
    program.linkPath = program.path;
    if (!isWineLoader(fileNameOf(program.path)))
        return program;
    std::string first = firstArgument(folder, processFolder + "/cmdline");
    // An empty or unreadable command line leaves the loader's own path as the program.
    if (!first.empty()) {
        program.path = std::move(first);
        program.deleted = false;
        program.windowsPath = true;
    }
    return program;
}

}  // namespace platform::posix
