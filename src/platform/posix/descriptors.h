#pragma once
#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are private to the platform library and its own tests"
#endif
// File descriptors and the steps that write a file whole: the new bytes go
// to a sibling file, reach the disk, and take the target's place.

#include "platform/files.h"

#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace platform {

// Closes the descriptor it holds when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }

    int get() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // False when the close reported an error (a write the disk refused late).
    bool close();

private:
    int fd_;
};

// Notes why a writing operation of files.h failed (an errno value), for
// lastFileErrorText; the value current in errno when given none.
void noteFileError(int error);
void noteFileError();

// Writes all the bytes, resuming after interruptions; false on an error.
bool writeAll(int fd, std::string_view content);

// The new file beside a target is ".NAME.PID.N" and this suffix.
inline constexpr std::string_view kSiblingSuffix = ".new";

// The writer's process id in the name of a new file beside a target named
// targetName; nullopt for any other name.
std::optional<pid_t> siblingWriter(std::string_view name, std::string_view targetName);

// Creates a new file beside the target under a name of its own, with the
// mode given (less the umask); -1 when none can be made.
int createSibling(const std::filesystem::path& target, unsigned mode, std::filesystem::path& sibling);

// Makes target hold exactly content with the mode given (less the umask):
// the bytes go to a new sibling, reach the disk and are renamed over the
// name, so whatever the name held (a link too) is replaced, never written
// through. 0, or the errno value of the step that failed.
int replaceWhole(const std::filesystem::path& target, std::string_view content, unsigned mode);

// Makes a rename inside the folder durable.
bool syncFolder(const std::filesystem::path& folder);

// Reads the source to its end into the target descriptor; short of the
// size the source had when it was opened is WriteFailed.
[[nodiscard]] CopyResult copyBytes(ReadOnlyFile& source, int target);
// copyFileExact from a file already open.
[[nodiscard]] CopyResult copyFileExact(ReadOnlyFile& source, std::string_view to, std::uint32_t permissions,
                                       bool replace);

}  // namespace platform
