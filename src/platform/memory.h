#pragma once
// The machine's memory, as GlobalMemoryStatusEx reports it, and advice on
// how a large buffer is best backed.

#include <cstddef>
#include <cstdint>

namespace platform {

// The bytes of physical memory; 0 when the system does not tell.
std::uint64_t physicalMemoryBytes();

// Asks for the untouched pages of a large buffer to come in large pages
// where the system offers them, so that filling tens of megabytes costs a
// few page faults instead of thousands. Only advice: nothing changes when
// the system declines.
void preferLargePages(void* data, std::size_t bytes);

// Resizes an empty vector or string to size elements, its new memory
// advised as above before the elements are written.
template <typename Container>
void resizeInLargePages(Container& container, std::size_t size)
{
    container.reserve(size);
    preferLargePages(container.data(), size * sizeof(typename Container::value_type));
    container.resize(size);
}

}  // namespace platform
