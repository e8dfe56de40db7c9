#pragma once
// The bounds every transfer of LiveUpdate keeps, over HTTP and FTP alike,
// whatever the server does: how much it may write, and how slowly it may
// go.
//
// Size: a file may not pass the size it was announced with (the
// catalogue's size, norvane-fetch's --expected-size). A server's own
// length for the file (Content-Length, the FTP listing) that is larger is
// believed, since a catalogue may lag behind the files it names, but only
// up to the cap: a larger one is refused before anything is written. A
// transfer with no size from anywhere ends at the cap.
//
// Rate: the time-out ends a transfer whose server falls silent; a server
// that keeps sending a byte now and then is ended once a whole time-out
// brought less than the minimum rate.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace nvlive {

// The most a file may hold when nothing announced its size, and the most a
// server's own length may claim beyond the announced size.
inline constexpr std::int64_t kDefaultSizeCap = 256LL * 1024 * 1024;
// Slower than this for a whole time-out ends a transfer.
inline constexpr std::int64_t kMinimumBytesPerSecond = 1024;

// The most bytes the file may end with. announced: the announced size (0:
// none); stated: the server's own length of the whole file, when it gives
// one. nullopt when the stated length is past what is accepted.
std::optional<std::int64_t> fileSizeLimit(std::int64_t announced, std::optional<std::int64_t> stated, std::int64_t cap);

// Why a server's own length was refused.
std::string statedTooLargeText(std::int64_t stated, std::int64_t announced, std::int64_t cap);
// Why a transfer that passed its limit was ended.
std::string sentTooMuchText(std::int64_t limit, std::int64_t announced);

// Measures a transfer's rate over windows as long as the time-out.
class RateWatch {
public:
    // A transfer's data begins to flow: the first window opens.
    void start();
    // Counts bytes that arrived. Once a window of timeoutSeconds is over,
    // gives the reason to end the transfer when the window brought less
    // than the minimum rate, and otherwise opens the next window.
    [[nodiscard]] std::optional<std::string> arrived(std::int64_t bytes, int timeoutSeconds);

private:
    std::chrono::steady_clock::time_point windowStart_{};
    std::int64_t windowBytes_ = 0;
};

}  // namespace nvlive
