// The HTTP downloader against a server that lies, stalls and floods: each
// row is what the server does, how the transfer must end, and the target's
// bytes afterwards. The status and progress timers tick through every
// transfer, as the download page's do. norvane-fetch, the same downloader
// from a terminal, then meets every row too.

#include "nvlive/downloader.h"
#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"

#include "support/file_contents.h"
#include "support/hostile_http_server.h"
#include "support/qt_event_loop.h"
#include "support/random_bytes.h"
#include "support/recording_download_view.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace nvlive {
namespace {

using Server = testing_support::HostileHttpServer;
using testing_support::contentOf;

// Built once, so every call of cases(), and so every row of both tests, sees the same 10,000
// bytes.
const std::string kBody = testing_support::randomBytes(10'000, 21);

// This builds a whole header. header("200 OK", lengthLine(0)) gives the status line, the
// Content-Length line and the blank line that ends the header, each ending in CRLF.
std::string header(std::string_view status, std::string_view lines = "")
{
    return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(lines) + "\r\n";
}

std::string lengthLine(std::size_t length)
{
    return "Content-Length: " + std::to_string(length) + "\r\n";
}

// A row holds what the server sends, what the downloader is told and what must follow. A
// catalogueSize of 0 means the catalogue gave no size: the command test then leaves
// --expected-size out.
struct HttpCase {
    std::string name;
    Server::Script script;
    double catalogueSize = 10'000;
    std::optional<std::string> local;  // the target before the transfer, resumed
    TransferOutcome outcome = TransferOutcome::Failed;
    std::string messageStart;          // of the one message shown; empty for none
    std::optional<std::string> bytes;  // the target afterwards; nullopt: no file
    std::int64_t sizeCap = 0;          // the downloader's cap; 0: its own
    bool partial = false;              // the target holds a start of bytes, as much as arrived
};

// Built afresh on each call, so both tests run the same rows in the same order.
std::vector<HttpCase> cases()
{
    // Large enough that the rows using it pass both the 20,000-byte cap and the 100,000-byte
    // catalogue size.
    const std::string big = testing_support::randomBytes(1'500'000, 22);
    const std::string errorPage = "<html>Service gone.</html>\n";
    // Each line is 50 bytes (8 + 40 + 2). The loop stops after 1,401 lines, or 70,050 bytes, so
    // only the lines together pass the 65,536-byte header limit; no single line does.
    std::string manyLines;
    while (manyLines.size() <= 70'000)
        manyLines += "X-Line: " + std::string(40, 'l') + "\r\n";
    // In these rows the resume offset is the local size less 1,024: 5,000 gives 3,976. This
    // 10,500-byte file, longer than the server's 10,000, gives 9,476, so the server sends the last
    // 524 bytes and the result must end at the total.
    std::string resumedLocal = kBody + std::string(500, 'j');
    // The error page is 27 bytes, the count both "sent 27 bytes" messages expect. With a cap of
    // 20,000, a length of 30,000 fails while 15,000 passes, though 15,000 is above the catalogue's
    // 10,000. With no cap set, the message names the downloader's own cap of 268,435,456.
    return {
        // The body's length.
        {"length, body short then close",
         {Server::send(header("200 OK", lengthLine(10'000)) + kBody.substr(0, 6'000)), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The connection closed before the whole file arrived",
         kBody.substr(0, 6'000)},
        {"length, body longer and left open",
         {Server::send(header("200 OK", lengthLine(10'000)) + kBody + std::string(500, 'x'))},
         10'000,
         std::nullopt,
         TransferOutcome::Completed,
         "",
         kBody},
        {"length, body longer then close",
         {Server::send(header("200 OK", lengthLine(10'000)) + kBody + std::string(500, 'x')), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Completed,
         "",
         kBody},
        {"length zero",
         {Server::send(header("200 OK", lengthLine(0))), Server::close()},
         0,
         std::nullopt,
         TransferOutcome::Completed,
         "",
         ""},
        {"no length, close ends the body",
         {Server::send(header("200 OK") + kBody), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Completed,
         "",
         kBody},
        {"no length, no catalogue size",
         {Server::send(header("200 OK") + kBody), Server::close()},
         0,
         std::nullopt,
         TransferOutcome::Completed,
         "",
         kBody},
        // The server goes on while the message about its answer is up.
        {"not found, its page after a pause, then close",
         {Server::send(header("404 Not Found", lengthLine(errorPage.size()))), Server::wait(30),
          Server::send(errorPage), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The file requested was not found",
         std::nullopt},
        {"refused, its page after a pause, then close",
         {Server::send(header("500 Internal Server Error")), Server::wait(30), Server::send(errorPage),
          Server::close()},
         static_cast<double>(errorPage.size()),
         std::nullopt,
         TransferOutcome::Failed,
         "The server did not send the file",
         std::nullopt},
        {"no length, error page shorter than the catalogue size",
         {Server::send(header("200 OK", "Content-Type: text/html\r\n") + errorPage), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent 27 bytes",
         errorPage},
        {"error page with its own length, shorter than the catalogue size",
         {Server::send(header("200 OK", lengthLine(errorPage.size())) + errorPage)},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent 27 bytes",
         errorPage},
        {"server's length wins over a smaller catalogue size",
         {Server::send(header("200 OK", lengthLine(big.size())) + big.substr(0, 200'000)), Server::wait(100),
          Server::send(big.substr(200'000)), Server::close()},
         100'000,
         std::nullopt,
         TransferOutcome::Completed,
         "",
         big},
        // Bounds: the announced size, the cap, the minimum rate.
        {"no length, more than the catalogue size",
         {Server::send(header("200 OK") + kBody + std::string(50'000, 'x'))},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent more than the 10000 bytes the file was announced with",
         std::nullopt},
        {"no length, no catalogue size, past the cap",
         {Server::send(header("200 OK") + big.substr(0, 30'000)), Server::close()},
         0,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent more than 20000 bytes, the most accepted for a file of unknown size",
         std::nullopt,
         20'000},
        {"server's length of 5 GB for a file of 100 bytes",
         {Server::send(header("200 OK", "Content-Length: 5000000000\r\n") + kBody), Server::close()},
         100,
         std::nullopt,
         TransferOutcome::Failed,
         "The server gives the file 5000000000 bytes, more than the 268435456 accepted",
         std::nullopt},
        {"server's length past the catalogue size and the cap",
         {Server::send(header("200 OK", lengthLine(30'000)) + big.substr(0, 30'000)), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server gives the file 30000 bytes, more than the 20000 accepted",
         std::nullopt,
         20'000},
        {"server's length past the catalogue size, within the cap",
         {Server::send(header("200 OK", lengthLine(15'000)) + big.substr(0, 15'000)), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Completed,
         "",
         big.substr(0, 15'000),
         20'000},
        {"body trickling under the minimum rate",
         {Server::send(header("200 OK", lengthLine(10'000))), Server::trickle(kBody.substr(0, 400), 10)},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent only ",
         kBody.substr(0, 400),
         0,
         true},
        // Encodings the downloader does not undo.
        {"chunked body",
         {Server::send(header("200 OK", "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n"),
          Server::close()},
         5,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent the file encoded (chunked)",
         std::nullopt},
        {"compressed body",
         {Server::send(header("200 OK", lengthLine(4) + "Content-Encoding: gzip\r\n") + "\x1f\x8b\x08\x00"),
          Server::close()},
         4,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent the file encoded (gzip)",
         std::nullopt},
        // Resumes: the local file holds 5,000 bytes, 3,976 of them are kept.
        {"206 without a range",
         {Server::send(header("206 Partial Content", lengthLine(6'024)) + kBody.substr(3'976)), Server::close()},
         10'000,
         kBody.substr(0, 5'000),
         TransferOutcome::Failed,
         "Server did not accept resuming.",
         kBody.substr(0, 5'000)},
        {"206 from the wrong offset",
         {Server::send(header("206 Partial Content", lengthLine(10'000) + "Content-Range: bytes 0-9999/10000\r\n")
                       + kBody),
          Server::close()},
         10'000,
         kBody.substr(0, 5'000),
         TransferOutcome::Failed,
         "Server did not accept resuming.",
         kBody.substr(0, 5'000)},
        {"206 that stops before the total",
         {Server::send(header("206 Partial Content", lengthLine(1'024) + "Content-Range: bytes 3976-4999/10000\r\n")
                       + kBody.substr(3'976, 1'024)),
          Server::close()},
         10'000,
         kBody.substr(0, 5'000),
         TransferOutcome::Failed,
         "The server sent an invalid Content-Range.",
         kBody.substr(0, 5'000)},
        {"206 whose range and length differ",
         {Server::send(header("206 Partial Content", lengthLine(100) + "Content-Range: bytes 3976-9999/10000\r\n")
                       + kBody.substr(3'976, 100)),
          Server::close()},
         10'000,
         kBody.substr(0, 5'000),
         TransferOutcome::Failed,
         "The server sent an invalid Content-Range.",
         kBody.substr(0, 5'000)},
        {"resumed local file longer than the server's ends at the total",
         {Server::send(header("206 Partial Content", lengthLine(524) + "Content-Range: bytes 9476-9999/10000\r\n")
                       + kBody.substr(9'476)),
          Server::close()},
         10'000,
         resumedLocal,
         TransferOutcome::Completed,
         "",
         kBody},
        // Time-outs (one second in these tests).
        {"silent before the header",
         {},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server's response did not arrive within 1 seconds.",
         std::nullopt},
        {"silent after part of the body",
         {Server::send(header("200 OK", lengthLine(10'000)) + kBody.substr(0, 3'000))},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent nothing for 1 seconds.",
         kBody.substr(0, 3'000)},
        {"header trickling for longer than the time-out",
         {Server::trickle("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(2'000, 'a'), 20)},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server's response did not arrive within 1 seconds.",
         std::nullopt},
        // Header size, however it arrives.
        {"header over 64 KB at once",
         {Server::send(header("200 OK", "X-Pad: " + std::string(70'000, 'a') + "\r\n") + kBody), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server's response header is larger than 65536 bytes.",
         std::nullopt},
        {"header over 64 KB in many lines and pieces",
         {Server::send("HTTP/1.1 200 OK\r\n" + manyLines.substr(0, 30'000)), Server::wait(20),
          Server::send(manyLines.substr(30'000)), Server::wait(20), Server::send("\r\n" + kBody), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server's response header is larger than 65536 bytes.",
         std::nullopt},
        {"header that never ends",
         {Server::send("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(70'000, 'a'))},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server's response header is larger than 65536 bytes.",
         std::nullopt},
        // Numbers.
        {"20-digit length",
         {Server::send(header("200 OK", "Content-Length: 99999999999999999999\r\n") + kBody), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent an invalid Content-Length.",
         std::nullopt},
        {"negative length",
         {Server::send(header("200 OK", "Content-Length: -1\r\n") + kBody), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent an invalid Content-Length.",
         std::nullopt},
        {"four-digit status",
         {Server::send(header("2001 OK", lengthLine(10'000)) + kBody), Server::close()},
         10'000,
         std::nullopt,
         TransferOutcome::Failed,
         "The server sent no valid response.",
         std::nullopt},
    };
}

// One second of silence is a time-out; each row's server starts afresh
// and finds no target from the row before.
class DownloaderHostileTest : public ::testing::Test {
protected:
    // Time-outs read this setting, which is why the messages say 1 seconds. ensureCoreApplication
    // comes first because the timers, the downloader and the server all depend on Qt's event loop.
    void SetUp() override
    {
        testing_support::ensureCoreApplication();
        ASSERT_TRUE(RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, kSettingsKey, "FTP Timeout", "1"));
    }
    // Resume rows write their local bytes only after the old target is removed. The downloader
    // then finds exactly the row's file, and the view's Resume answer applies to it.
    std::unique_ptr<Server> serve(const HttpCase& c) const
    {
        // The row's script is the only element of the list handed to the server.
        auto server = std::make_unique<Server>(std::vector<Server::Script>{c.script});
        std::filesystem::remove(target);
        if (c.local)
            folder.write("target.bin", *c.local);
        return server;
    }

    // The target afterwards: the row's bytes, or as much of their start as
    // arrived.
    void expectTarget(const HttpCase& c) const
    {
        EXPECT_EQ(std::filesystem::exists(target), c.bytes.has_value());
        // Returning when the file is missing keeps contentOf off a path the exists check has
        // already failed on.
        if (!c.bytes || !std::filesystem::exists(target))
            return;
        const std::string bytes = contentOf(target);
        // Only the trickle row is partial. How much of its 400 bytes arrives before the rate check
        // fails depends on timing, so any start of them is accepted.
        if (c.partial) {
            EXPECT_TRUE(c.bytes->starts_with(bytes)) << "size " << bytes.size();
        } else {
            EXPECT_TRUE(bytes == *c.bytes) << "size " << bytes.size();
        }
    }

    testing_support::TempRegistry registry;
    testing_support::TempFolder folder;
    // folder is declared before target, so it is built first and target can take its path; in the
    // other order, target would read from a folder not yet built.
    const std::filesystem::path target = folder.path() / "target.bin";
};

// Each row gets a fresh server, view and downloader. A row that never ends is recorded as a
// failure, and the loop moves on.
TEST_F(DownloaderHostileTest, EveryServerBehaviourEndsAsItShould)
{
    for (const HttpCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto server = serve(c);
        ASSERT_TRUE(server->running());
        testing_support::RecordingDownloadView view;
        // A message stays up for 100 ms, longer than the 30 ms pauses in the not-found and refused
        // rows, so those servers go on sending while it shows.
        view.messageShownFor = std::chrono::milliseconds(100);
        if (c.local)
            view.existAnswer = ExistChoice::Resume;
        Downloader downloader(view);
        // Every 10 ms both show methods run, so progress and status are computed in the middle of
        // headers, stalls and failures, not only at the end.
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            downloader.showTransferProgress();
            downloader.showTransferStatus();
        });
        ticks.start(10);

        // A row's cap of 0 leaves the downloader's own cap in place; any other cap is set before
        // start.
        if (c.sizeCap > 0)
            downloader.setSizeCap(c.sizeCap);
        downloader.start(server->url("/tool.exe"), target.string(), c.catalogueSize);
        // The wait ends at the first reported outcome. If runEventsUntil gives up first, the row
        // fails and the next row runs.
        if (!testing_support::runEventsUntil([&] { return !view.outcomes.empty(); })) {
            ADD_FAILURE() << "the transfer never ended";
            continue;
        }
        // Nothing more is reported, whatever the server does next.
        testing_support::runEventsUntil([] { return false; }, std::chrono::milliseconds(50));

        // Exactly one outcome is allowed, so a second report during the 50 ms wait fails the row.
        EXPECT_EQ(view.outcomes, std::vector{c.outcome});
        // Rows with an empty messageStart must show no message. Others must show exactly one,
        // matched on its start only, since text such as the trickle row's goes on with numbers
        // that vary.
        if (c.messageStart.empty()) {
            EXPECT_TRUE(view.messages.empty()) << view.messages[0].text;
        } else if (view.messages.size() != 1) {
            ADD_FAILURE() << view.messages.size() << " messages";
        } else {
            EXPECT_TRUE(view.messages[0].text.starts_with(c.messageStart)) << view.messages[0].text;
        }
        expectTarget(c);
    }
}

// The server runs on this test's event loop, so the command runs beside it
// rather than through a shell that would hold the loop still.
TEST_F(DownloaderHostileTest, NorvaneFetchReportsEveryCaseAsItEnds)
{
    // The folder holding norvane-fetch comes from this environment variable, which ctest sets.
    const char* appBin = std::getenv("NORVANE_APP_BIN");
    ASSERT_NE(appBin, nullptr) << "run through ctest";
    for (const HttpCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto server = serve(c);
        ASSERT_TRUE(server->running());
        // The row becomes arguments in this order: --resume for rows with local bytes,
        // --expected-size as a whole number only when the catalogue size is above 0, --max-size
        // only for a set cap, then the location and the target.
        QStringList arguments;
        if (c.local)
            arguments << "--resume";
        if (c.catalogueSize > 0)
            arguments << "--expected-size" << QString::number(static_cast<qint64>(c.catalogueSize));
        if (c.sizeCap > 0)
            arguments << "--max-size" << QString::number(c.sizeCap);
        arguments << QString::fromStdString(server->url("/tool.exe")) << QString::fromStdString(target.string());
        // QProcess starts the command without blocking, and runEventsUntil keeps the loop turning
        // so the server in this process can answer it.
        QProcess fetch;
        fetch.start(QString::fromLocal8Bit(appBin) + "/norvane-fetch", arguments);
        if (!testing_support::runEventsUntil([&] { return fetch.state() == QProcess::NotRunning; })) {
            // A command still running is killed and waited for before the next row sets up its
            // server and target.
            fetch.kill();
            fetch.waitForFinished();
            ADD_FAILURE() << "norvane-fetch never ended";
            continue;
        }
        const std::string out = fetch.readAllStandardOutput().toStdString();
        // Success means exit code 0 and one line: completed, the length of the row's bytes, then
        // the target.
        if (c.outcome == TransferOutcome::Completed) {
            EXPECT_EQ(fetch.exitCode(), 0);
            EXPECT_EQ(out, "completed " + std::to_string(c.bytes->size()) + " " + target.string() + "\n");
        } else {
            // Failure means exit code 1 and a single line that starts with failed and the target
            // and holds the message the view test matches on.
            EXPECT_EQ(fetch.exitCode(), 1);
            EXPECT_TRUE(out.starts_with("failed " + target.string() + ": ")) << out;
            EXPECT_NE(out.find(c.messageStart), std::string::npos) << out;
            EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
        }
        // The file is held to the same bytes as in the view test, partial rows included.
        expectTarget(c);
    }
}

}  // namespace
}  // namespace nvlive
