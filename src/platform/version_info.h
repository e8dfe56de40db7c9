#pragma once
// Version resources of executable files (PE32 and PE32+).
//
// The two calls return what their Windows namesakes return, so that the
// product's own reading of the buffer works unchanged: the size is twice
// the RT_VERSION resource's size plus 4, and the buffer holds the raw
// resource bytes followed by the four bytes "FE2X" at offset wLength of the
// root block. Files come from anywhere: a malformed file has no version
// resource, nothing more.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// 0 when the file has no readable version resource.
std::uint32_t GetFileVersionInfoSizeA(std::string_view windowsPath);
// Fills buffer[0, size); false when there is no version resource.
bool GetFileVersionInfoA(std::string_view windowsPath, std::uint32_t size, void* buffer);
// The buffer the two calls give together, read with one opening of the
// file; empty when there is no version resource.
std::string fileVersionBuffer(std::string_view windowsPath);

}  // namespace platform
