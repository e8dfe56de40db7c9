#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

std::uint64_t physicalMemoryBytes()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void preferLargePages(void* data, std::size_t bytes)
{
    // Advice applies to whole pages: the part of the buffer that begins and
    // ends on a large-page boundary.
    constexpr std::uintptr_t kLargePage = 2u << 20;
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > begin)
        static_cast<void>(::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
}

}  // namespace platform
