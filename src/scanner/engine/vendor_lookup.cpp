#include "scanner/engine/vendor_lookup.h"

#include "platform/files.h"
#include "platform/http.h"
#include "platform/text.h"

#include <algorithm>
#include <limits>

namespace engine {

namespace {

void removeAll(std::string& text, std::string_view piece)
{
    for (std::size_t at; (at = text.find(piece)) != std::string::npos;)
        text.erase(at, piece.size());
}

// "®" removed from each field of a batch (file names, version fields): as
// UTF-8 (C2 AE) from a field that is valid UTF-8, where a lone byte AE is
// part of another letter (the Cyrillic D0 AE), and as the ANSI code page writes
// it (AE) from any other field.
std::string withoutRegistered(std::string_view batch)
{
    std::string result;
    result.reserve(batch.size());
    while (!batch.empty()) {
        const std::size_t end = std::min(batch.find_first_of("<|"), batch.size());
        std::string field(batch.substr(0, end));
        removeAll(field, platform::isValidUtf8(field) ? std::string_view("\xC2\xAE") : std::string_view("\xAE"));
        result += field;
        if (end < batch.size())
            result += batch[end];
        batch.remove_prefix(std::min(end + 1, batch.size()));
    }
    return result;
}

}  // namespace

VendorLookup::VendorLookup(std::string host, std::string machineId, LookupTimeouts timeouts)
    : host_(std::move(host)), machineId_(std::move(machineId)), timeouts_(timeouts)
{
}

bool VendorLookup::isconnected()
{
    // Only the status matters: the page itself is never read.
    platform::HttpResponse response = platform::httpGet("http://" + host_ + "/", timeouts_.connectivityTest, 0);
    return response.answered && response.status != 404;
}

std::string VendorLookup::requestBatch(std::string_view batchText)
{
    // Five records fit in a few hundred bytes; an answer over the default
    // limit of a megabyte is no answer, like one that never came.
    platform::HttpResponse response =
        platform::httpGet(lookupurl(host_, batchText, machineId_), timeouts_.batchRequest);
    // An error page is no answer: read as one, it could name unknown files.
    bool succeeded = response.answered && response.status >= 200 && response.status < 300;
    return succeeded ? response.body : std::string{};
}

std::string machineId(const VolumeSerialSource& serialOf)
{
    std::string root = platform::windowsFolder().substr(0, 1) + ":\\";
    std::optional<std::uint32_t> serial = serialOf(root);
    if (!serial)
        return "0";
    auto value = static_cast<std::int32_t>(*serial);
    if (value == std::numeric_limits<std::int32_t>::min())
        return "0";
    return std::to_string(value < 0 ? -value : value);
}

std::string lookupurl(std::string_view host, std::string_view batchText, std::string_view machineId)
{
    std::string url = "http://";
    url += host;
    url += "/prox.asp?files=";
    url += withoutRegistered(batchText);
    url += "&p=5&s=2&sn=";
    url += machineId;
    return url;
}

std::string detailsurl(std::string_view fileName, std::string_view digest, const std::string& host)
{
    const std::string_view trimmed = platform::trimSpaces(digest);
    const std::string folder = trimmed.empty() ? std::string{} : std::string(1, platform::asciiLower(trimmed.front()));

    std::string page;
    std::copy_if(fileName.begin(), fileName.end(), std::back_inserter(page),
                 [](char c) { return std::string_view(",\\/:?~").find(c) == std::string_view::npos; });
    page += digest;
    std::transform(page.begin(), page.end(), page.begin(), platform::asciiLower);
    return "http://" + host + "/md/" + folder + "/" + page + ".html";
}

}  // namespace engine
