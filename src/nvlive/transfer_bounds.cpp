/*
 * Works out how many bytes a transfer may write and how slowly it may run, and words the reasons a
 * transfer is refused or ended. fileSizeLimit combines the announced size, the server's stated
 * length and the cap into one limit, and the two text functions explain a refused length or an
 * overrun. RateWatch needs start to open its first window before arrived counts bytes into it and
 * judges the window once a whole time-out has passed.
 */
#include "nvlive/transfer_bounds.h"

#include <algorithm>

namespace nvlive {

std::optional<std::int64_t> fileSizeLimit(std::int64_t announced, std::optional<std::int64_t> stated, std::int64_t cap)
{
    // With no stated length, a positive announced size is the limit; an announced size of 0 or
    // below falls back to the cap.
    if (!stated)
        return announced > 0 ? announced : cap;
    // The ceiling is the larger of announced and cap: with announced 1000 and the 256 MiB cap, a
    // stated 300 MiB is refused, while a stated 800 becomes the limit even though it is below
    // announced.
    if (*stated > std::max(announced, cap))
        return std::nullopt;
    return *stated;
}

std::string statedTooLargeText(std::int64_t stated, std::int64_t announced, std::int64_t cap)
{
    const std::string size =
        announced > 0 ? "announced with " + std::to_string(announced) + " bytes" : "announced without a size";
    return "The server gives the file " + std::to_string(stated) + " bytes, more than the "
        + std::to_string(std::max(announced, cap)) + " accepted for a file " + size + ".";
}

std::string sentTooMuchText(std::int64_t limit, std::int64_t announced)
{
    // The announced wording is used only when the limit equals a positive announced size; any
    // other limit gets the unknown-size wording.
    if (announced > 0 && limit == announced)
        return "The server sent more than the " + std::to_string(limit)
            + " bytes the file was announced with; the transfer was ended.";
    return "The server sent more than " + std::to_string(limit)
        + " bytes, the most accepted for a file of unknown size; the transfer was ended.";
}

void RateWatch::start()
{
    windowStart_ = std::chrono::steady_clock::now();
    windowBytes_ = 0;
}

std::optional<std::string> RateWatch::arrived(std::int64_t bytes, int timeoutSeconds)
{
    windowBytes_ += bytes;
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - windowStart_);
    // Nothing is judged until a whole window has passed; a time-out of 0 or less counts as one
    // second.
    if (elapsed < std::chrono::seconds(std::max(timeoutSeconds, 1)))
        return std::nullopt;
    // Compares without dividing: 5000 bytes over 6000 ms gives 5,000,000 < 1024 × 6000 =
    // 6,144,000, so the transfer is ended.
    if (windowBytes_ * 1000 < kMinimumBytesPerSecond * elapsed.count()) {
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
        return "The server sent only " + std::to_string(windowBytes_) + " bytes in " + std::to_string(seconds)
            + " seconds, slower than the " + std::to_string(kMinimumBytesPerSecond)
            + " bytes a second a transfer needs; the transfer was ended.";
    }
    // A window that kept the rate restarts from now, so each window is judged on its own bytes.
    windowStart_ = now;
    windowBytes_ = 0;
    return std::nullopt;
}

}  // namespace nvlive
