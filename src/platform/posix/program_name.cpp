#include "platform/posix/program_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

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

}  // namespace

std::optional<ProgramPath> programOf(const std::filesystem::path& processFolder)
{
    const std::filesystem::path link = processFolder / "exe";
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return std::nullopt;
    ProgramPath program;
    program.path.assign(target, static_cast<std::size_t>(length));
    // A program whose file was deleted or replaced; a file whose real name
    // ends in the mark is the file the link opens.
    if (program.path.ends_with(kDeletedMark)) {
        struct stat named {};
        struct stat image {};
        const bool same = ::stat(program.path.c_str(), &named) == 0 && ::stat(link.c_str(), &image) == 0
            && named.st_dev == image.st_dev && named.st_ino == image.st_ino;
        if (!same) {
            program.path.resize(program.path.size() - kDeletedMark.size());
            program.deleted = true;
        }
    }
    if (!isWineLoader(fileNameOf(program.path)))
        return program;
    std::ifstream commandLine(processFolder / "cmdline", std::ios::binary);
    std::string first;
    std::getline(commandLine, first, '\0');
    if (!first.empty()) {
        program.path = first;
        program.deleted = false;
        program.windowsPath = true;
    }
    return program;
}

std::optional<std::string> programNameOf(const std::filesystem::path& processFolder)
{
    std::optional<ProgramPath> program = programOf(processFolder);
    if (!program)
        return std::nullopt;
    return std::string(fileNameOf(program->path));
}

}  // namespace platform::posix
