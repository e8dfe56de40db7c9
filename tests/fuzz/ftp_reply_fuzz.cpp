// Feeds arbitrary bytes to the FTP reply reader as the text a control
// connection received: cuts it into replies as the client does, reads each
// code and, as if each were a 227, its port.

#include "nvlive/ftp_reply.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nvlive;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (const std::size_t length = ftpReplyLength(text)) {
        if (length < 2 || length > text.size() || text.substr(length - 2, 2) != "\r\n")
            std::abort();
        const std::string_view reply = text.substr(0, length);
        const int code = ftpReplyCode(reply);
        if (code != 0 && (code < 0 || code > 999 || reply[0] < '0' || reply[0] > '9'))
            std::abort();
        if (const auto port = ftpPassivePort(reply); port && *port == 0)
            std::abort();
        text.remove_prefix(length);
    }
    (void)ftpReplyCode(text);
    (void)ftpPassivePort(text);
    return 0;
}
