// norvane-fetch: the transfers of LiveUpdate, from a terminal.
//
//   norvane-fetch [--resume | --overwrite] [--expected-size N] [--max-size N] [--quiet]
//                 LOCATION FILE [LOCATION FILE]...
//
// The transfers run one after another on one downloader, with LiveUpdate's
// settings (proxy, FTP passive mode and time-out, roll-back amount), as the
// LiveUpdate window runs them. It is how an administrator tries a proxy
// setting without the window.

#include "nvlive/downloader.h"
#include "tools/fetch_view.h"
#include "tools/guarded_main.h"
#include "tools/output_text.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// These exit statuses match the ones the usage text promises.
constexpr int kAllCompleted = 0;
constexpr int kOneFailed = 1;
constexpr int kWrongCall = 2;

const char kUsage[] = "usage: norvane-fetch [options] LOCATION FILE [LOCATION FILE]...\n"
                      "Downloads each LOCATION (http://... or ftp://...) into FILE, one after another,\n"
                      "with the proxy, FTP and roll-back settings of LiveUpdate.\n"
                      "\n"
                      "  --resume           an existing FILE is continued where it ends\n"
                      "  --overwrite        an existing FILE is replaced\n"
                      "                     (without either, a transfer into an existing FILE is refused)\n"
                      "  --expected-size N  the size in bytes the catalogue gives each file; a shorter\n"
                      "                     file is a failure, and so is a longer one the server\n"
                      "                     does not give its length\n"
                      "  --max-size N       the most bytes a server may give a file beyond its expected\n"
                      "                     size, or send without one (default 268435456)\n"
                      "  --quiet            no progress line on a terminal\n"
                      "  --help             show this text\n"
                      "\n"
                      "One line a transfer on standard output: \"completed BYTES FILE\" or\n"
                      "\"failed FILE: reason\". On a terminal, standard error shows the progress of\n"
                      "the transfer that runs. Questions LiveUpdate would ask are answered no.\n"
                      "Exit status: 0 every transfer completed, 1 one failed, 2 a wrong call.\n";

struct Options {
    // The default is Cancel: without --resume or --overwrite, a transfer into an existing file is
    // refused.
    nvlive::ExistChoice existing = nvlive::ExistChoice::Cancel;
    double expectedSize = 0;
    std::int64_t sizeCap = nvlive::kDefaultSizeCap;
    bool quiet = false;
    std::vector<std::pair<std::string, std::string>> transfers;  // location, file
};

// The whole text must be an unsigned decimal number. "12k" fails because parsing stops before the
// end, and "-1" fails because from_chars for an unsigned type rejects the sign.
bool parseSize(std::string_view text, double& size)
{
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return false;
    size = static_cast<double>(value);
    return true;
}

// A cap of at least one byte.
bool parseCap(std::string_view text, std::int64_t& cap)
{
    // "0" and any negative number are rejected by the value < 1 test, so the cap is at least one
    // byte.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1)
        return false;
    cap = value;
    return true;
}

bool parse(int argc, char** argv, Options& options)
{
    bool resume = false, overwrite = false;
    std::vector<std::string> words;
    // An option's value is taken by ++i. If an option that needs a value comes last, it fails its
    // own test and falls to the "-" branch, which rejects the call.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--resume")
            resume = true;
        else if (arg == "--overwrite")
            overwrite = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg == "--expected-size" && i + 1 < argc) {
            if (!parseSize(argv[++i], options.expectedSize))
                return false;
        } else if (arg == "--max-size" && i + 1 < argc) {
            if (!parseCap(argv[++i], options.sizeCap))
                return false;
        } else if (arg.starts_with("-"))
            return false;
        else
            words.emplace_back(arg);
    }
    // Words must come as LOCATION FILE pairs with none empty. Three words, say, are an odd count
    // and make a wrong call.
    const bool emptyWord = std::find(words.begin(), words.end(), std::string{}) != words.end();
    if ((resume && overwrite) || words.empty() || words.size() % 2 != 0 || emptyWord)
        return false;
    // --resume and --overwrite together were already refused above, so at most one of them holds
    // here.
    options.existing = resume ? nvlive::ExistChoice::Resume
        : overwrite           ? nvlive::ExistChoice::Overwrite
                              : nvlive::ExistChoice::Cancel;
    for (std::size_t i = 0; i < words.size(); i += 2)
        options.transfers.emplace_back(words[i], words[i + 1]);
    return true;
}

int fetch(int argc, char** argv)
{
    // --help is looked for before any parsing, anywhere in the arguments, so it wins even over
    // arguments that would be wrong.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(kUsage, stdout);
            return kAllCompleted;
        }
    }
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kWrongCall;
    }

    // The Qt application is made only after the arguments are good, so usage and --help run
    // without it.
    QCoreApplication app(argc, argv);
    // The progress line is drawn only when standard error is a terminal and --quiet was not given.
    tools::FetchView view(options.existing, ::isatty(STDERR_FILENO) == 1 && !options.quiet);
    nvlive::Downloader downloader(view);
    downloader.setSizeCap(options.sizeCap);
    // The two timers of the download page, at its intervals: the downloader
    // learns of a finished transfer from them.
    QTimer progress, timeLeft;
    progress.setInterval(1);
    timeLeft.setInterval(1000);
    QObject::connect(&progress, &QTimer::timeout, &downloader, &nvlive::Downloader::showTransferProgress);
    QObject::connect(&timeLeft, &QTimer::timeout, &downloader, &nvlive::Downloader::showTransferStatus);
    progress.start();
    timeLeft.start();

    int status = kAllCompleted;
    for (const auto& [location, file] : options.transfers) {
        view.begin(file);
        downloader.start(location, file, options.expectedSize);
        // The loop waits here until transferEnded sets the outcome. Each pass blocks until some
        // event arrives, and the two running timers make sure one does.
        while (!view.outcome())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The progress line on standard error is erased before the result goes to standard output,
        // so the two do not mix on a terminal.
        view.clearProgress();
        std::error_code error;
        // The error_code overload does not throw. A transfer that reports completion but whose
        // file size cannot be read is printed as failed.
        const auto bytes = std::filesystem::file_size(file, error);
        if (view.outcome() == nvlive::TransferOutcome::Completed && !error) {
            std::printf("completed %llu %s\n", static_cast<unsigned long long>(bytes), tools::printable(file).c_str());
        } else {
            std::printf("failed %s: %s\n", tools::printable(file).c_str(), view.failureReason().c_str());
            // The status stays 1 even if later transfers complete, and the remaining pairs still
            // run.
            status = kOneFailed;
        }
        std::fflush(stdout);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Anything thrown during parsing or the transfers ends the run with a message and status 2.
    return tools::runGuarded("norvane-fetch", [&] { return fetch(argc, argv); });
}
