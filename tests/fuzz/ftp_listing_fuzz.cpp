// Feeds arbitrary bytes to the FTP listing parser as the output of LIST and
// checks what every entry may hold: a name, a size that is never negative
// and is 0 unless the listing gave one that fits, a date in range or none.

#include "nvlive/ftp_listing.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nvlive;
    const CFtpFiles files = parseListing(std::string_view(reinterpret_cast<const char*>(data), size), 2026);
    for (const CFtpFile& file : files) {
        if (file.Filename.empty() || file.Filename == "." || file.Filename == ".." || file.FileSize < 0)
            std::abort();
        if (file.SizeState != FileSizeState::Known && file.FileSize != 0)
            std::abort();
        const ListingDate& date = file.LastWriteTime;
        if (date != ListingDate{} && (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31))
            std::abort();
    }
    return 0;
}
