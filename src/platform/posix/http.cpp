/*
 * Runs one HTTP or HTTPS GET through libcurl's multi interface, so a caller can poll it without
 * blocking for long. The constructor escapes the address, sets the transfer's limits and
 * callbacks, and starts it. stillExecuting waits briefly for network activity, advances the
 * transfer and, once nothing is active, records whether it completed and its status code. The
 * callbacks gather the body and the last response's header lines into the shared Transfer, which
 * header and getChunk read afterwards. httpGet drives one request to its end in a single call.
 */
#include "platform/http.h"

#include "platform/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// How long one poll waits for network activity before it returns to the caller.
constexpr int kPollMilliseconds = 10;
// Passed to CURLOPT_MAXREDIRS: curl fails the transfer when a further redirect would be needed.
constexpr long kMaxRedirects = 5;
// A response header that does not end within this many bytes is no answer.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// Characters an address may hold as they are after its host part. A request
// never carries a fragment, so "#" belongs to the text as well.
bool mayStayInUrl(unsigned char c)
{
    // Controls, the space, DEL and every byte above ASCII are always escaped.
    if (c <= 0x20 || c >= 0x7F)
        return false;
    // These printable characters are escaped as well.
    switch (c) {
    case '"':
    case '#':
    case '<':
    case '>':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return false;
    default:
        return true;
    }
}

std::string escapeUrl(std::string_view url)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t scheme = url.find("://");
    // Without "://" the search for '/' starts at the beginning; with no '/' at all nothing is
    // escaped.
    std::size_t start = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    if (start == std::string_view::npos)
        return std::string(url);
    std::string escaped(url.substr(0, start));
    bool inQuery = false;
    for (unsigned char c : url.substr(start)) {
        // The first "?" starts the query; some servers refuse another one.
        bool queryStart = c == '?' && !inQuery;
        inQuery = inQuery || queryStart;
        if (queryStart || (c != '?' && mayStayInUrl(c))) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            // The high nibble comes first, then the low one, so a space (0x20) gives "%20".
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        }
    }
    return escaped;
}

// A header line's name or value without surrounding white space.
std::string_view trimmed(std::string_view text)
{
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void initialiseLibrary()
{
    // The function-local static runs curl_global_init once per process, and C++ makes its
    // initialisation thread safe; its result is not looked at again.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

}  // namespace

// State shared between the request object and curl's callbacks. Its address is the callbacks' user
// pointer, and it lives behind a unique_ptr, so it keeps that address for as long as the request
// exists.
struct HttpRequest::Transfer {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool running = false;
    bool answered = false;
    long status = 0;
    std::string headers;  // the header lines of the last response
    std::string body;
    std::size_t bodyRead = 0;

    // The easy handle is detached from the multi handle before either of them is freed.
    ~Transfer()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self)
    {
        // Accepts every byte it is given and keeps the whole body in memory until getChunk reads
        // it.
        static_cast<Transfer*>(self)->body.append(data, size * count);
        return size * count;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        std::string_view line(data, size * count);
        // A redirect or an interim reply is followed by another status line.
        if (line.starts_with("HTTP/"))
            transfer->headers.clear();
        // Returning less than was given ends the transfer as failed.
        if (transfer->headers.size() + line.size() > kMaxHeaderBytes)
            return 0;
        transfer->headers.append(line);
        return size * count;
    }

    // Drains curl's messages. answered becomes true only when the transfer ended with CURLE_OK,
    // and status is the last response's code, which is 0 when no response arrived.
    void finish()
    {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE)
                answered = message->data.result == CURLE_OK;
        }
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        running = false;
    }
};

// If a handle cannot be made or added, running stays false, so stillExecuting returns false at
// once and answered stays false.
HttpRequest::HttpRequest(std::string_view url, std::chrono::milliseconds timeout)
    : transfer_(std::make_unique<Transfer>())
{
    initialiseLibrary();
    Transfer& t = *transfer_;
    t.multi = curl_multi_init();
    t.easy = curl_easy_init();
    if (!t.multi || !t.easy)
        return;
    // address only has to live through the setopt call, because curl copies string options.
    std::string address = escapeUrl(url);
    curl_easy_setopt(t.easy, CURLOPT_URL, address.c_str());
    // Only HTTP and HTTPS are allowed, for the first request and for each redirect it follows.
    curl_easy_setopt(t.easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t.easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(t.easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps "/./" and "/../" in the path as sent instead of letting curl squash them.
    curl_easy_setopt(t.easy, CURLOPT_PATH_AS_IS, 1L);
    // Curl is told not to use signals, so its timeouts do not rely on SIGALRM.
    curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
    // The limit covers the whole transfer, redirects included.
    curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(t.easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(t.easy, CURLOPT_HEADERDATA, &t);
    if (curl_multi_add_handle(t.multi, t.easy) != CURLM_OK)
        return;
    t.running = true;
    int active = 0;
    // A first perform starts the connection before the caller's first poll.
    curl_multi_perform(t.multi, &active);
}

HttpRequest::~HttpRequest() = default;

// Each call blocks for at most about kPollMilliseconds, then advances the transfer. Once curl
// reports no active transfer it finishes, and this call and every later one return false.
bool HttpRequest::stillExecuting()
{
    Transfer& t = *transfer_;
    if (!t.running)
        return false;
    int active = 0;
    curl_multi_poll(t.multi, nullptr, 0, kPollMilliseconds, nullptr);
    curl_multi_perform(t.multi, &active);
    if (active == 0)
        t.finish();
    return t.running;
}

bool HttpRequest::answered() const
{
    return transfer_->answered;
}

int HttpRequest::status() const
{
    return static_cast<int>(transfer_->status);
}

std::string HttpRequest::header(std::string_view name) const
{
    std::string_view rest = transfer_->headers;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // A status line such as "HTTP/1.1 200 OK" holds no ':' and is skipped; the first line
        // whose trimmed name matches without case gives the trimmed value, and an empty string is
        // returned when none matches.
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && platform::equalsIgnoringCase(trimmed(line.substr(0, colon)), name))
            return std::string(trimmed(line.substr(colon + 1)));
    }
    return {};
}

// Returns up to maximum bytes from where the last call stopped, and an empty string once
// everything has been read. Read bytes stay in memory.
std::string HttpRequest::getChunk(std::size_t maximum)
{
    Transfer& t = *transfer_;
    std::size_t count = std::min(maximum, t.body.size() - t.bodyRead);
    std::string chunk = t.body.substr(t.bodyRead, count);
    t.bodyRead += count;
    return chunk;
}

// Polls until the transfer is done. The body is handed over only when it completed, whatever the
// status code.
HttpResponse httpGet(std::string_view url, std::chrono::milliseconds timeout)
{
    HttpRequest request(url, timeout);
    while (request.stillExecuting()) {}
    HttpResponse response;
    response.answered = request.answered();
    response.status = request.status();
    if (response.answered)
        response.body = request.getChunk(std::numeric_limits<std::size_t>::max());
    return response;
}

}  // namespace platform
