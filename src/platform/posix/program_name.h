#pragma once
// The program a process runs, read from its /proc folder: shared by the
// listing (which reads the folder NORVANE_PROC_ROOT names) and the ending
// of processes (which always reads the real /proc).
//
// A process's program is the file its "exe" link points to. Under Wine
// that file is the loader (wine, wine64-preloader, ...), and the Windows
// program's path is the first word of the command line, which Wine sets
// to it.
//
// The process folder is named relative to an open folder (AT_FDCWD for the
// working folder), so that a listing that reads every process's link
// holds /proc open once instead of walking to it for each process.

#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are internal to the platform library"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::posix {

struct ProgramPath {
    std::string path;          // POSIX path, or under Wine the Windows path Wine was given
    std::string linkPath;      // what the link names (under Wine, the loader), without the deleted mark
    bool deleted = false;      // the file was deleted or replaced after the process started
    bool windowsPath = false;  // a Wine program: path is a Windows path
};

// The process id a /proc entry names; nullopt for the other entries.
std::optional<std::uint32_t> processIdOf(std::string_view entryName);

// Nullopt when the process cannot be read (another user's process, a
// kernel thread, a process that has ended); `failure`, when given, then
// gets the reason (an errno value: ENOENT for a process without a program
// file, a kernel thread or one that has ended).
std::optional<ProgramPath> programOf(int folder, const std::string& processFolder, int* failure = nullptr);

}  // namespace platform::posix
