// Feeds arbitrary bytes to the version-resource reader as an image file and
// lays out the buffers the version calls would return, whole and cut short.

#include "platform/posix/pe_resources.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace platform::pe;
    auto resource = readVersionResource(std::span(data, size));
    if (!resource)
        return 0;
    if (resource->empty() || resource->size() > kMaxVersionResourceSize || resource->size() > size)
        std::abort();
    std::vector<std::uint8_t> buffer(versionBufferSize(static_cast<std::uint32_t>(resource->size())));
    fillVersionBuffer(*resource, buffer);
    fillVersionBuffer(*resource, std::span(buffer).first(resource->size() / 2));
    return 0;
}
