#include "tools/console_view.h"

#include "tools/output_text.h"

#include <cstdio>

namespace tools {

namespace {

// A terminal is redrawn at most this often, so a fast scan is not slowed
// down by its own progress line.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t kShownNameLength = 60;

}  // namespace

ConsoleView::ConsoleView(bool showProgress, bool showMessages)
    : showProgress_(showProgress), showMessages_(showMessages)
{
}

void ConsoleView::setLabel(std::string_view control, std::string_view text)
{
    if (control == "Label1")
        current_ = text;
}

void ConsoleView::addResultRow(const engine::ResultRow& row)
{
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
    // A name must not drive the terminal (clear it, set its title).
    std::string name = printable(
        current_.size() > kShownNameLength ? "..." + current_.substr(current_.size() - kShownNameLength) : current_);
    if (maximum_ > 0)
        std::fprintf(stderr, "\r\033[K[%d/%d] %s", value_, maximum_, name.c_str());
    else
        std::fprintf(stderr, "\r\033[K%s", name.c_str());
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
