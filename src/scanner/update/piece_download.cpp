/*
 * Fetches a URL without blocking the window. The request is polled in a loop that pumps events,
 * checks for cancellation, drains arrived chunks into the body and reports the percentage when
 * Content-Length is known. After the transfer ends, the answer is accepted only if it is complete,
 * has a 2xx status and its length matches any Content-Length. On every failure the body is cleared
 * and a reason is returned.
 */
#include "scanner/update/piece_download.h"

#include "platform/http.h"
#include "platform/text.h"

#include <charconv>

namespace update {

namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

// The Content-Length as a number; nullopt when absent or not a number.
std::optional<std::size_t> contentLength(const platform::HttpRequest& request)
{
    const std::string value = request.header("Content-Length");
    std::size_t length = 0;
    // from_chars takes no blanks, sign or trailing text, and it fails on overflow. "12 ", "+12" or
    // "" therefore count as no length.
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return length;
}

}  // namespace

std::optional<FetchFailure> fetchPumping(std::string_view url, const FetchLimits& limits,
                                         const FetchCallbacks& callbacks, std::string& body)
{
    body.clear();
    platform::HttpRequest request(platform::trimSpaces(url), limits.timeout, limits.maxBytes);
    int shown = -1;
    auto takeArrived = [&] {
        // getChunk returns an empty string once nothing more has arrived, so each turn drains
        // everything received so far.
        for (std::string chunk; !(chunk = request.getChunk(kReadPiece)).empty();)
            body += chunk;
        if (!callbacks.progress)
            return;
        auto total = contentLength(request);
        // A missing or zero length gives no percentage, which also avoids dividing by zero.
        if (!total || *total == 0)
            return;
        // The size is capped at the total, so a body running past its stated length still shows
        // 100. 30000 of 120000 bytes shows 25.
        int percent = static_cast<int>(std::min<std::size_t>(body.size(), *total) * 100 / *total);
        if (percent != shown)
            callbacks.progress(shown = percent);
    };
    // The window's events run at least once a fetch, however fast the
    // answer comes.
    do {
        if (callbacks.pump)
            callbacks.pump();
        // The check comes after pump because that is where the user's Cancel click gets handled.
        if (callbacks.cancelled && callbacks.cancelled()) {
            body.clear();
            return FetchFailure{"cancelled"};
        }
        takeArrived();
    } while (request.stillExecuting());
    // Takes anything that arrived between the last poll and the end of the transfer.
    takeArrived();
    if (!request.answered()) {
        body.clear();
        return FetchFailure{"no whole answer (no connection, a time-out, a cut transfer or a body over "
                            + std::to_string(limits.maxBytes) + " bytes)"};
    }
    if (request.status() < 200 || request.status() > 299) {
        body.clear();
        return FetchFailure{"the server answered " + std::to_string(request.status())};
    }
    // curl ends a body at its Content-Length and fails a shorter one; this
    // holds the answer to it whatever happens below.
    if (auto total = contentLength(request); total && *total != body.size()) {
        std::size_t got = body.size();
        body.clear();
        return FetchFailure{"the body held " + std::to_string(got) + " of " + std::to_string(*total) + " bytes"};
    }
    return std::nullopt;
}

std::optional<FetchFailure> update2(std::string_view url, const FetchCallbacks& callbacks, std::string& body)
{
    // A piece may take up to 5 minutes and 64 MiB.
    return fetchPumping(url, kPieceLimits, callbacks, body);
}

}  // namespace update
