#pragma once
// What goes with the removal of a threat file: the registry references
// that start it, the AppInit_DLLs values, the pending-removal list and the
// one-time start-up entry that finishes the removal after a restart.

#include <string>
#include <string_view>
#include <vector>

namespace response {

// For every List10 record in which the first occurrence of fileName
// (case-sensitive) starts after its 10th character: deletes the registry
// value its first three fields name, or disables the desktop autostart
// entry it names.
void removeRegistryReferences(std::string_view fileName, const std::vector<std::string>& List10);

// Writes "0" to AppInit_DLLs of the native and the 32-bit Windows key of
// HKEY_LOCAL_MACHINE (creating the keys).
void resetAppInitDlls();

// "files.sig" of the application folder: one path a line.
[[nodiscard]] bool appendPendingRemoval(std::string_view appFolder, std::string_view path);

// The value "norvaneserv" under HKLM RunServicesOnce, naming the companion
// program of the application folder.
[[nodiscard]] bool writePendingRemovalEntry(std::string_view appFolder);

}  // namespace response
