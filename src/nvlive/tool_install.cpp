/*
 * Installs a download from the application folder under the name it was checked as.
 * installDownload picks one of three paths by that name. The updater program goes to a side copy
 * with a mark file. The list download is checked against the installed list before replacing it.
 * Any other file is copied over its target once the processes running it are stopped. Every copy
 * goes through copyInto, and every failure comes back as InstallFailure text.
 */
#include "nvlive/tool_install.h"

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/text.h"
#include "scanner/datafiles/list_store.h"

#include <cctype>

namespace nvlive {

namespace {

constexpr std::string_view kUpdaterProgram = "nvlive.exe";
constexpr std::string_view kUpdaterCopy = "kelvoupd.exe";
constexpr std::string_view kUpdaterMark = "live.txt";
constexpr std::string_view kListDownload = "data.zip";
constexpr std::string_view kCleanList = "data.sig";
// A program that keeps coming back is not chased for ever.
constexpr int kMaxStopRounds = 64;
// A digest in a list: the 32 hexadecimal digits of an MD5.
constexpr std::size_t kDigestLength = 32;

std::string inFolder(const std::string& folder, std::string_view name)
{
    return folder + "\\" + std::string(name);
}

std::string copyFailure(const std::string& target, platform::CopyResult result)
{
    // An unreadable source has its own wording; any other failure reports the last file error.
    const std::string reason = result == platform::CopyResult::SourceUnreadable ? "the download cannot be read"
                                                                                : platform::lastFileErrorText();
    return target + " could not be written: " + reason + ".";
}

// Copies over the target, keeping the permission bits of the file there (a
// new program file is executable; a link's target lends it nothing).
std::optional<InstallFailure> copyInto(const std::string& from, const std::string& to)
{
    // The target's current permission bits are kept, or 0755 when none are found; masking with
    // 0777 drops any bits above the permission bits.
    const std::uint32_t permissions = platform::regularFilePermissions(to).value_or(0755) & 0777;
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
    // The mark is written only after the copy succeeded, so it never says "1" for a copy that
    // failed.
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
    // A list that deciphers to nothing but blanks is refused before any comparison.
    if (platform::trimSpaces(plain).empty())
        return InstallFailure{"The downloaded signature list is empty; the installed list was kept."};
    // A list that lost most of its digests is no update of the installed
    // one. An installed list that cannot be read is no measure.
    const std::string installed = inFolder(appFolder, kCleanList);
    std::string installedPlain;
    if (datafiles::makeListStore().DecryptToMemory(installed, installedPlain).ok()) {
        const std::size_t had = countDigests(installedPlain);
        const std::size_t has = countDigests(plain);
        // Example: with 1000 installed digests, 499 downloaded gives 998 < 1000 and is refused,
        // while 500 gives 1000 and is accepted.
        if (has * 2 < had)
            return InstallFailure{"The downloaded signature list holds " + std::to_string(has)
                                  + " digests, under half of the " + std::to_string(had)
                                  + " of the installed list; the installed list was kept."};
    }
    // The downloaded file itself, still enciphered, becomes the clean list, not the deciphered
    // text.
    return copyInto(temporary, installed);
}

}  // namespace

void stopRunningCopies(const std::string& path)
{
    // Each round stops the processes now running the file; the loop ends when a round finds none
    // or after kMaxStopRounds rounds.
    for (int round = 0; round < kMaxStopRounds && platform::KillProcessesRunningFile(path) > 0; ++round) {}
}

std::size_t countDigests(std::string_view listText)
{
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < listText.size()) {
        if (!isHex(listText[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < listText.size() && isHex(listText[i]))
            ++i;
        // Only runs of exactly 32 count: a 40-digit run adds nothing, and a run broken by any
        // other character counts as two runs.
        count += i - start == kDigestLength;
    }
    return count;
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
        const std::string target = inFolder(appFolder, toolName);
        stopRunningCopies(target);
        failure = copyInto(temporary, target);
    }
    (void)platform::DeleteFileA(temporary);
    return failure;
}

}  // namespace nvlive
