#include "tools/console_view.h"

#include "platform/files.h"
#include "tools/output_text.h"

#include <algorithm>
#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

namespace tools {

namespace {

// A terminal is redrawn at most this often, so a fast scan is not slowed
// down by its own progress line.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The search names each file it finds as "Loading file : " and its path.
constexpr std::string_view kSearching = "Loading file : ";

// The columns a UTF-8 text takes, one a character.
std::size_t columnsOf(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The folder of a Windows path, "C:\" for a file at a drive's root.
std::string_view folderOf(std::string_view windowsPath)
{
    const std::size_t slash = windowsPath.find_last_of('\\');
    if (slash == std::string_view::npos)
        return {};
    return windowsPath.substr(0, slash == 2 ? 3 : slash);
}

}  // namespace

std::string progressLine(int files, int threats, double megabytesPerSecond, std::string_view folder,
                         std::size_t columns)
{
    char counts[128];
    std::snprintf(counts, sizeof counts, "%d %s checked, %d %s, %.1f MB/s", files, files == 1 ? "file" : "files",
                  threats, threats == 1 ? "threat" : "threats", megabytesPerSecond);
    std::string line = counts;
    // One column stays free: a line that fills the last column wraps on
    // some terminals, and the next redraw would then clear only its tail.
    const std::size_t room = columns > 1 ? columns - 1 : 0;
    const std::string shown = printable(folder);
    if (shown.empty() || columnsOf(line) + 2 + 3 >= room)
        return line.substr(0, room);
    line += ", ";
    std::string_view rest = shown;
    if (columnsOf(line) + columnsOf(rest) > room) {
        line += "...";
        // Cut whole characters from the left until the rest fits.
        while (!rest.empty() && columnsOf(line) + columnsOf(rest) > room) {
            rest.remove_prefix(1);
            while (!rest.empty() && (static_cast<unsigned char>(rest.front()) & 0xC0) == 0x80)
                rest.remove_prefix(1);
        }
    }
    line += rest;
    return line;
}

ConsoleView::ConsoleView(bool showProgress, bool showMessages)
    : showProgress_(showProgress), showMessages_(showMessages)
{
    winsize size{};
    if (showProgress_ && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        columns_ = size.ws_col;
}

void ConsoleView::setLabel(std::string_view control, std::string_view text)
{
    if (control == "Label1" && text.starts_with(kSearching))
        folder_ = folderOf(text.substr(kSearching.size()));
}

void ConsoleView::fileRead(std::string_view hashingPath, std::int64_t length)
{
    ++files_;
    bytes_ += static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0));
    folder_ = folderOf(hashingPath);
}

void ConsoleView::startTarget(std::string_view windowsPath, bool isFolder)
{
    folder_ = isFolder ? windowsPath : folderOf(windowsPath);
}

void ConsoleView::addResultRow(const engine::ResultRow& row)
{
    ++threats_;
    finish();
    if (onThreat)
        onThreat(row);
}

void ConsoleView::showMessage(std::string_view title, std::string_view text)
{
    std::string message = std::string(title) + ": " + std::string(text);
    if (!showMessages_ || !shown_.insert(message).second)
        return;
    finish();
    std::fprintf(stderr, "norvane-scan: %s\n", message.c_str());
}

void ConsoleView::pump()
{
    if (!showProgress_)
        return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < kRedrawInterval)
        return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(bytes_) / 1e6 / seconds : 0;
    auto posix = folder_.empty() ? std::nullopt : platform::resolvePath(folder_);
    const std::string folder = posix ? posix->string() : folder_;
    std::fprintf(stderr, "\r\033[K%s", progressLine(files_, threats_, rate, folder, columns_).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ConsoleView::finish()
{
    if (drawn_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn_ = false;
    }
}

}  // namespace tools
