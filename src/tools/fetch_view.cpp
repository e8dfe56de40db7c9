/*
 * Implements the fetcher's answers to the downloader. begin clears all per-transfer state, then
 * the downloader's callbacks fill in the outcome, status, message and label texts, and
 * failureReason picks the first reason that applies. setLabel redraws one progress line on
 * standard error, and clearProgress erases it only if one was drawn. The fetcher calls begin
 * before each transfer and clearProgress before printing that transfer's result line.
 */
#include "tools/fetch_view.h"

#include "tools/output_text.h"

#include <cstdio>

namespace tools {

namespace {

// The line is redrawn at most this often. The first draw after begin or clearProgress is
// immediate, because drawn_ is false then.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// A message box's text on one line: its line breaks become "; ".
std::string oneLine(const std::string& text)
{
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A run of CR and LF counts as one break, and "; " goes only between pieces of text, so
        // "A\r\n\r\nB\n" becomes "A; B", with nothing at the front or end.
        if (text[i] == '\r' || text[i] == '\n') {
            while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n'))
                ++i;
            if (!line.empty() && i + 1 < text.size())
                line += "; ";
            continue;
        }
        line += text[i];
    }
    return printable(line);
}

}  // namespace

FetchView::FetchView(nvlive::ExistChoice existing, bool showProgress) : existing_(existing), showProgress_(showProgress)
{
}

void FetchView::begin(const std::string& file)
{
    file_ = file;
    // This must be reset: the fetcher waits until outcome() is set, so a value left from the last
    // transfer would end that wait at once.
    outcome_.reset();
    refusedExisting_ = false;
    message_.clear();
    status_.clear();
    received_.clear();
    size_.clear();
    speed_.clear();
}

std::string FetchView::failureReason() const
{
    // The reasons are tried in order: the refused existing file, the last message, a stop, the
    // last status text, then a fixed fallback.
    if (refusedExisting_)
        return "the file exists (use --resume or --overwrite)";
    if (!message_.empty())
        return message_;
    if (outcome_ == nvlive::TransferOutcome::Aborted)
        return "stopped";
    return status_.empty() ? "the transfer failed" : status_;
}

nvlive::ExistChoice FetchView::askFileExists()
{
    // The choice is also remembered, so that a transfer refused by Cancel is reported as the
    // existing file, not as a generic failure.
    refusedExisting_ = existing_ == nvlive::ExistChoice::Cancel;
    return existing_;
}

bool FetchView::showMessage(const nvlive::TransferMessage& message)
{
    message_ = oneLine(message.title.empty() ? message.text : message.title + ": " + message.text);
    return false;  // a retry question is answered no: the run goes on unattended
}

void FetchView::setLabel(nvlive::DownloadLabel label, const std::string& text)
{
    switch (label) {
    case nvlive::DownloadLabel::Recieve:
        received_ = text;
        break;
    case nvlive::DownloadLabel::Size:
        size_ = text;
        break;
    case nvlive::DownloadLabel::Speed:
        speed_ = text;
        break;
    // Any other label changes nothing and draws nothing.
    default:
        return;
    }
    drawProgress();
}

void FetchView::drawProgress()
{
    const auto now = std::chrono::steady_clock::now();
    if (!showProgress_ || (drawn_ && now - lastDraw_ < kRedrawEvery))
        return;
    lastDraw_ = now;
    drawn_ = true;
    // With labels "1 MB", "5 MB" and "200 KB/s" the line reads "x.bin: 1 MB of 5 MB, 200 KB/s". An
    // empty size or speed leaves out its part.
    std::string line = printable(file_) + ": " + received_;
    if (!size_.empty())
        line += " of " + size_;
    if (!speed_.empty())
        line += ", " + speed_;
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
}

void FetchView::clearProgress()
{
    if (!drawn_)
        return;
    drawn_ = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace tools
