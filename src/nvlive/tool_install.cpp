#include "nvlive/tool_install.h"

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/text.h"
#include "scanner/datafiles/list_store.h"

namespace nvlive {

namespace {

constexpr std::string_view kUpdaterProgram = "nvlive.exe";
constexpr std::string_view kUpdaterCopy = "kelvoupd.exe";
constexpr std::string_view kUpdaterMark = "live.txt";
constexpr std::string_view kListDownload = "data.zip";
constexpr std::string_view kCleanList = "data.sig";
// A program that keeps coming back is not chased for ever.
constexpr int kMaxStopRounds = 64;

std::string inFolder(const std::string& folder, std::string_view name)
{
    return folder + "\\" + std::string(name);
}

std::string copyFailure(const std::string& target, platform::CopyResult result)
{
    const std::string reason = result == platform::CopyResult::SourceUnreadable ? "the download cannot be read"
                                                                                : platform::lastFileErrorText();
    return target + " could not be written: " + reason + ".";
}

// Copies over the target, keeping its permission bits (a new program file is executable).
std::optional<InstallFailure> copyInto(const std::string& from, const std::string& to)
{
    const std::uint32_t permissions = platform::filePermissions(to).value_or(0755);
    const platform::CopyResult result = platform::copyFileExact(from, to, permissions, true);
    if (result != platform::CopyResult::Copied)
        return InstallFailure{copyFailure(to, result)};
    return std::nullopt;
}

std::optional<InstallFailure> installUpdater(const std::string& appFolder, const std::string& temporary)
{
    if (auto failure = copyInto(temporary, inFolder(appFolder, kUpdaterCopy)))
        return failure;
    const std::string mark = inFolder(appFolder, kUpdaterMark);
    if (platform::writeFileReplacing(mark, "1\r\n") != platform::ReplaceResult::Written)
        return InstallFailure{mark + " could not be written: " + platform::lastFileErrorText() + "."};
    return std::nullopt;
}

std::optional<InstallFailure> installList(const std::string& appFolder, const std::string& temporary)
{
    std::string plain;
    const datafiles::CryptResult result = datafiles::makeListStore().DecryptToMemory(temporary, plain);
    if (!result.ok())
        return InstallFailure{"The downloaded signature list cannot be deciphered (" + result.text
                              + "); the installed list was kept."};
    if (platform::trimSpaces(plain).empty())
        return InstallFailure{"The downloaded signature list is empty; the installed list was kept."};
    return copyInto(temporary, inFolder(appFolder, kCleanList));
}

}  // namespace

void stopRunningCopies(const std::string& name)
{
    if (platform::equalsIgnoringCase(name, kUpdaterProgram))
        return;
    platform::KillProcessesEndingWith(name);
    for (int round = 0; round < kMaxStopRounds && platform::KillProcessNamed(name); ++round) {}
}

std::optional<InstallFailure> installDownload(const std::string& appFolder, const std::string& temporaryName,
                                              const std::string& toolName)
{
    const std::string temporary = inFolder(appFolder, temporaryName);
    if (platform::equalsIgnoringCase(toolName, kUpdaterProgram))
        return installUpdater(appFolder, temporary);

    std::optional<InstallFailure> failure;
    if (platform::equalsIgnoringCase(toolName, kListDownload)) {
        failure = installList(appFolder, temporary);
    } else {
        stopRunningCopies(toolName);
        failure = copyInto(temporary, inFolder(appFolder, toolName));
    }
    (void)platform::DeleteFileA(temporary);
    return failure;
}

}  // namespace nvlive
