#pragma once
// Putting a downloaded file in its place in the application folder.
//
// Every file is written beside its target and renamed over it, so a failed
// copy leaves the old file as it was, and a link planted in the target's
// place is replaced, never written through. Three kinds of download:
// - the updater's own program "nvlive.exe" is never stopped nor
//   overwritten while it runs: the new program is copied to "kelvoupd.exe",
//   "live.txt" says "1", and the download stays where it is;
// - "data.zip" becomes the clean list "data.sig", but only when it
//   deciphers with the list password into a list that holds text, and
//   holds at least half as many digests as the installed list: a broken or
//   stripped download never replaces a working list;
// - any other file: the processes running that very file of the
//   application folder are stopped (never a program of the same name
//   elsewhere) and the file is put in its place.
// The temporary file goes in the last two cases, installed or not.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nvlive {

struct InstallFailure {
    std::string text;  // what the user is told
};

// appFolder: the application folder as a Windows path; temporaryName: the
// download in that folder; toolName: the checked name it is installed as.
[[nodiscard]] std::optional<InstallFailure>
installDownload(const std::string& appFolder, const std::string& temporaryName, const std::string& toolName);

// Stops every process that runs the file at path (a Windows path of the
// application folder), until none is left or it keeps coming back.
void stopRunningCopies(const std::string& path);

// The digests a list text holds: each run of exactly 32 hexadecimal digits.
std::size_t countDigests(std::string_view listText);

}  // namespace nvlive
