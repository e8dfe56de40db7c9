/*
 * Reads the version resource of a Windows program image, so Windows-style version-info calls work
 * on POSIX. imageOf turns an open ReadOnlyFile into a pe::ImageReader whose callback fills a span
 * through positioned reads. GetFileVersionInfoSizeA only locates the resource to report a buffer
 * size. GetFileVersionInfoA and fileVersionBuffer read the whole resource and lay it out with
 * pe::fillVersionBuffer. The callback holds the file by reference, so each reader is built and
 * used while its file is still open.
 */
#include "platform/version_info.h"

#include "platform/files.h"
#include "platform/posix/pe_resources.h"

namespace platform {
namespace {

pe::ImageReader imageOf(const ReadOnlyFile& file)
{
    // A negative size from the file becomes 0, so the image is treated as empty.
    std::int64_t size = file.size();
    return pe::ImageReader{size > 0 ? static_cast<std::uint64_t>(size) : 0,
                           [&file](std::uint64_t offset, std::span<std::uint8_t> out) {
                               std::size_t done = 0;
                               while (done < out.size()) {
                                   // A read may return less than asked, so the loop keeps reading
                                   // until the span is full.
                                   std::int64_t n = file.readAt(offset + done, out.data() + done, out.size() - done);
                                   if (n <= 0)
                                       return false;  // an error, or the file shrank under us
                                   done += static_cast<std::size_t>(n);
                               }
                               return true;
                           }};
}

}  // namespace

std::uint32_t GetFileVersionInfoSizeA(std::string_view windowsPath)
{
    ReadOnlyFile file(windowsPath);
    if (!file.isOpen())
        return 0;
    auto extent = pe::findVersionResource(imageOf(file));
    // 0 covers both an unopenable file and a file without a version resource.
    return extent ? pe::versionBufferSize(extent->size) : 0;
}

// Like Windows, a buffer smaller than the resource gets the resource's first
// bytes and still counts as success; the caller asked for that much.
bool GetFileVersionInfoA(std::string_view windowsPath, std::uint32_t size, void* buffer)
{
    if (!buffer)
        return false;
    ReadOnlyFile file(windowsPath);
    if (!file.isOpen())
        return false;
    auto resource = pe::readVersionResource(imageOf(file));
    if (!resource)
        return false;
    pe::fillVersionBuffer(*resource, {static_cast<std::uint8_t*>(buffer), size});
    return true;
}

std::string fileVersionBuffer(std::string_view windowsPath)
{
    ReadOnlyFile file(windowsPath);
    auto resource = file.isOpen() ? pe::readVersionResource(imageOf(file)) : std::nullopt;
    if (!resource)
        return {};
    // Sized with versionBufferSize from the resource size, the same size GetFileVersionInfoSizeA
    // reports; an empty string means there was no resource to read.
    std::string buffer(pe::versionBufferSize(static_cast<std::uint32_t>(resource->size())), '\0');
    pe::fillVersionBuffer(*resource, {reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()});
    return buffer;
}

}  // namespace platform
