#pragma once
// Fetching from the vendor web server while the window keeps answering:
// the request moves on between turns of the window's events, and the
// progress of a body whose length the server gave is reported as it
// arrives.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace update {

// Why a fetch gave nothing: "no answer", "the server answered 404".
struct FetchFailure {
    std::string reason;
};

struct FetchLimits {
    std::chrono::milliseconds timeout;  // for the whole exchange
    std::size_t maxBytes = 0;           // a longer body fails the fetch
};

// The server list is a few bytes; a piece holds tens of thousands of digests.
inline constexpr FetchLimits kServerListLimits{std::chrono::seconds(30), 64 * 1024};
inline constexpr FetchLimits kPieceLimits{std::chrono::minutes(5), std::size_t{64} << 20};

struct FetchCallbacks {
    std::function<void()> pump;                 // runs the window's pending events
    std::function<void(int percent)> progress;  // 0 to 100, when the length is known
    std::function<bool()> cancelled;            // true: the transfer is dropped
};

// GETs url into body. Only a whole 2xx body counts: a body shorter than
// its Content-Length fails, and one without Content-Length is read to its
// end. A transfer cancelled on the way fails at once, with "cancelled".
[[nodiscard]] std::optional<FetchFailure> fetchPumping(std::string_view url, const FetchLimits& limits,
                                                       const FetchCallbacks& callbacks, std::string& body);

// One piece of a list, with its progress on the update's progress bar.
[[nodiscard]] std::optional<FetchFailure> update2(std::string_view url, const FetchCallbacks& callbacks,
                                                  std::string& body);

}  // namespace update
