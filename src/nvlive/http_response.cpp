/*
 * Reads a server's response header into a ResponseHeader, or into the first HeaderFailure found.
 * parseResponseHeader checks the size and takes the status from the first line. It then walks the
 * remaining CR LF separated lines, passing the values of the four headers it knows to the helpers
 * above and ignoring every other name. Numbers go through decimal, so a sign, a blank or an
 * overflow fails instead of giving a partial value. headerFailureText turns each failure into the
 * message the user sees.
 */
#include "nvlive/http_response.h"

#include "platform/text.h"

#include <algorithm>
#include <charconv>

namespace nvlive {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Only plain decimal digits: no sign, no blanks, nothing after them.
std::optional<std::int64_t> decimal(std::string_view text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), platform::asciiDigit))
        return std::nullopt;
    std::int64_t value = 0;
    // from_chars reports result_out_of_range for a number past the int64 maximum, which is refused
    // here rather than clamped.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "HTTP/1.1 206 Partial Content": the version, one space, three digits, then
// a space or the end of the line.
std::optional<int> statusOf(std::string_view line)
{
    if (!line.starts_with("HTTP/"))
        return std::nullopt;
    const auto space = line.find(' ');
    // A space at index 5 means nothing stands between "HTTP/" and the code, as in "HTTP/ 200".
    if (space == std::string_view::npos || space == 5)
        return std::nullopt;
    const std::string_view rest = line.substr(space + 1);
    if (rest.size() < 3 || !std::all_of(rest.begin(), rest.begin() + 3, platform::asciiDigit))
        return std::nullopt;
    if (rest.size() > 3 && rest[3] != ' ')
        return std::nullopt;
    return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
}

std::optional<ContentRange> rangeOf(std::string_view value)
{
    if (!value.starts_with("bytes "))
        return std::nullopt;
    value.remove_prefix(6);
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    // The slash must come after the dash: "bytes 0-99/100" splits into "0", "99" and "100".
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    const auto first = decimal(value.substr(0, dash));
    const auto last = decimal(value.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *first > *last)
        return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    const std::string_view total = value.substr(slash + 1);
    if (total != "*") {
        range.total = decimal(total);
        // Example: "bytes 0-99/100" passes with total 100, while "bytes 0-99/99" fails, because a
        // last byte at or past the total lies outside the file.
        if (!range.total || *range.total <= *last)
            return std::nullopt;
    }
    return range;
}

std::string encodingOf(std::string_view value)
{
    std::string encoding = platform::lowerCase(value);
    // "Identity" in any case is stored as empty, the same as no header, so callers test only for
    // an empty text.
    return encoding == "identity" ? std::string() : encoding;
}

}  // namespace

std::variant<ResponseHeader, HeaderFailure> parseResponseHeader(std::string_view header)
{
    if (header.size() > kMaxResponseHeaderBytes)
        return HeaderFailure::TooLarge;
    // Without any CR LF the whole header is the status line, and no further line is read.
    const auto lineEnd = header.find("\r\n");
    ResponseHeader result;
    const auto status = statusOf(header.substr(0, lineEnd));
    if (!status)
        return HeaderFailure::BadStatusLine;
    result.status = *status;
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view{} : header.substr(lineEnd + 2);
    // lineEnd does not change inside the loop; it only decides whether header lines follow, and
    // the loop ends at the break after the last line, the one without a CR LF.
    while (lineEnd != std::string_view::npos) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        const auto colon = line.find(':');
        // A name must be non-empty and hold no blank or tab, so "Content-Length : 5" fails as a
        // BadLine.
        if (colon == 0 || colon == std::string_view::npos
            || line.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
            return HeaderFailure::BadLine;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (platform::equalsIgnoringCase(name, "content-length")) {
            const auto length = decimal(value);
            // The same length given twice is accepted; two different lengths are refused.
            if (!length || (result.contentLength && *result.contentLength != *length))
                return HeaderFailure::BadContentLength;
            result.contentLength = length;
        } else if (platform::equalsIgnoringCase(name, "content-range")) {
            const auto range = rangeOf(value);
            // A second Content-Range is refused even when it repeats the first.
            if (!range || result.contentRange)
                return HeaderFailure::BadContentRange;
            result.contentRange = range;
        } else if (platform::equalsIgnoringCase(name, "transfer-encoding")) {
            // A later Transfer-Encoding or Content-Encoding line replaces an earlier one.
            result.transferEncoding = encodingOf(value);
        } else if (platform::equalsIgnoringCase(name, "content-encoding")) {
            result.contentEncoding = encodingOf(value);
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 2);
    }
    return result;
}

std::string headerFailureText(HeaderFailure failure)
{
    switch (failure) {
    case HeaderFailure::TooLarge:
        return "The server's response header is larger than " + std::to_string(kMaxResponseHeaderBytes) + " bytes.";
    case HeaderFailure::BadStatusLine:
        return "The server sent no valid response.";
    case HeaderFailure::BadLine:
        return "The server's response header holds a line that is not a header.";
    case HeaderFailure::BadContentLength:
        return "The server sent an invalid Content-Length.";
    case HeaderFailure::BadContentRange:
        return "The server sent an invalid Content-Range.";
    }
    // Reached only for a value outside the enum's named ones.
    return {};
}

}  // namespace nvlive
