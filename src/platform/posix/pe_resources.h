#pragma once
#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are private to the platform library and its own tests"
#endif
// The RT_VERSION resource of a PE32 or PE32+ image, and the buffer that the
// version calls make of it.
//
// Images come from anywhere, so every offset, count and size read from one
// is checked against the image before it is used; a malformed image simply
// has no version resource. The walk has a fixed depth (type, name,
// language), so loops in the resource directory cannot make it run on.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::pe {

// A version block describes itself with a 16-bit length; anything much
// larger is not a version resource but an attempt to make us allocate.
inline constexpr std::uint32_t kMaxVersionResourceSize = 1u << 20;

// Random access to the bytes of an image (a file, or bytes in memory).
struct ImageReader {
    std::uint64_t size = 0;
    // Fills `out` from `offset`; asked only for ranges within size. False
    // when the bytes cannot all be read.
    std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)> readAt;
};

// Where the version resource's bytes lie in the image.
struct ResourceExtent {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;  // 1 .. kMaxVersionResourceSize
};

// The version resource (type 16, name 1) in the language the loader takes:
// neutral, else English (United States), else the first listed; nullopt
// when the image has none or is malformed.
std::optional<ResourceExtent> findVersionResource(const ImageReader& image);
// The version resource's bytes.
std::optional<std::string> readVersionResource(const ImageReader& image);
std::optional<std::string> readVersionResource(std::span<const std::uint8_t> image);

// What GetFileVersionInfoSizeA reports for a resource of that size: room
// for the resource, a second copy's worth of conversion space, and 4.
std::uint32_t versionBufferSize(std::uint32_t resourceSize);
// Lays out the buffer of GetFileVersionInfoA: the resource bytes (cut to the
// buffer), the signature "FE2X" at the root block's length when all four
// bytes fit, and zeros everywhere else.
void fillVersionBuffer(std::string_view resource, std::span<std::uint8_t> buffer);

}  // namespace platform::pe
