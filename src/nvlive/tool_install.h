#pragma once
// Putting a downloaded file in its place in the application folder.
//
// Every file is written beside its target and renamed over it, so a failed
// copy leaves the old file as it was. Three kinds of download:
// - the updater's own program "nvlive.exe" is never stopped nor
//   overwritten while it runs: the new program is copied to "kelvoupd.exe",
//   "live.txt" says "1", and the download stays where it is;
// - "data.zip" becomes the clean list "data.sig", but only when it
//   deciphers with the list password into a list that holds text: a broken
//   download never replaces a working list;
// - any other file: the running copies of the program of that name (the
//   whole name, never a suffix) are stopped and the file is copied over it.
// The temporary file goes in the last two cases, installed or not.

#include <optional>
#include <string>

namespace nvlive {

struct InstallFailure {
    std::string text;  // what the user is told
};

// appFolder: the application folder as a Windows path; temporaryName: the
// download in that folder; toolName: the checked name it is installed as.
[[nodiscard]] std::optional<InstallFailure>
installDownload(const std::string& appFolder, const std::string& temporaryName, const std::string& toolName);

// Stops every running process whose program file is named name (whole
// name, without regard to case); the updater itself is never among them.
void stopRunningCopies(const std::string& name);

}  // namespace nvlive
