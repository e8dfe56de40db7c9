// Feeds arbitrary bytes to the downloader's response-header parser: it
// either fails with a known reason or returns values that hold together.

#include "nvlive/http_response.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nvlive;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto parsed = parseResponseHeader(bytes);
    if (const auto* failure = std::get_if<HeaderFailure>(&parsed)) {
        if (headerFailureText(*failure).empty())
            std::abort();
        return 0;
    }
    const ResponseHeader& header = std::get<ResponseHeader>(parsed);
    if (size > kMaxResponseHeaderBytes || header.status < 0 || header.status > 999)
        std::abort();
    if (header.contentLength && *header.contentLength < 0)
        std::abort();
    if (const auto& range = header.contentRange) {
        if (range->first < 0 || range->first > range->last || (range->total && *range->total <= range->last))
            std::abort();
    }
    return 0;
}
