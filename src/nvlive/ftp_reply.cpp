/*
 * Reads FTP control-connection text using only bounds-checked string_view searches and
 * std::from_chars. ftpReplyLength uses ftpReplyCode to decide whether the first line opens a
 * multi-line reply, then looks for a line that starts with the same code and a space.
 * ftpPassivePort parses the parenthesised numbers of a passive reply on its own.
 */
#include "nvlive/ftp_reply.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace nvlive {

int ftpReplyCode(std::string_view reply)
{
    if (reply.size() < 3 || !std::all_of(reply.begin(), reply.begin() + 3, platform::asciiDigit))
        return 0;
    if (reply.size() > 3 && reply[3] != ' ' && reply[3] != '-' && reply[3] != '\r' && reply[3] != '\n')
        return 0;
    return (reply[0] - '0') * 100 + (reply[1] - '0') * 10 + (reply[2] - '0');
}

std::size_t ftpReplyLength(std::string_view text)
{
    const auto firstEnd = text.find("\r\n");
    if (firstEnd == std::string_view::npos)
        return 0;
    // A first line shorter than four characters, or not of the form "ddd-", is a whole reply, e.g.
    // "220 ready\r\n" gives 11.
    if (firstEnd < 4 || text[3] != '-' || ftpReplyCode(text) == 0)
        return firstEnd + 2;
    // The closing line must start right after a CR LF, so "123 " inside the first line cannot end
    // the reply.
    const std::string last = "\r\n" + std::string(text.substr(0, 3)) + " ";
    const auto lastStart = text.find(last, firstEnd);
    if (lastStart == std::string_view::npos)
        return 0;
    const auto lastEnd = text.find("\r\n", lastStart + 2);
    return lastEnd == std::string_view::npos ? 0 : lastEnd + 2;
}

std::optional<std::uint16_t> ftpPassivePort(std::string_view reply)
{
    const auto open = reply.find('(');
    const auto close = open == std::string_view::npos ? open : reply.find(')', open);
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view fields = reply.substr(open + 1, close - open - 1);
    std::array<unsigned, 6> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto comma = fields.find(',');
        // Each of the first five numbers must be followed by a comma and the sixth by none, so
        // five or seven numbers fail.
        if ((comma == std::string_view::npos) != (i + 1 == numbers.size()))
            return std::nullopt;
        const std::string_view field = fields.substr(0, comma);
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), numbers[i]);
        if (error != std::errc{} || end != field.data() + field.size() || numbers[i] > 255)
            return std::nullopt;
        fields.remove_prefix(comma == std::string_view::npos ? fields.size() : comma + 1);
    }
    // The last two numbers are the port's high and low bytes: "(10,0,0,1,4,1)" gives 4*256+1 =
    // 1025.
    const unsigned port = numbers[4] * 256 + numbers[5];
    if (port == 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

}  // namespace nvlive
