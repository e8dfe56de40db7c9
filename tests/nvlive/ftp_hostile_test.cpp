// The FTP client against a server that lies: transfers cut short, dribbled
// or never started, restarts past the end, data offered from hosts other
// than the server, replies and listings without end, and numbers that are
// not numbers. Each row says what the server does and how the download of
// a 10,000-byte file must end: its result, its error and the local bytes.

#include "nvlive/downloader.h"
#include "nvlive/ftp_client.h"
#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"
#include "nvlive/transfer_bounds.h"

#include "support/file_contents.h"
#include "support/qt_event_loop.h"
#include "support/random_bytes.h"
#include "support/recording_download_view.h"
#include "support/scripted_ftp_server.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

#include <gtest/gtest.h>

namespace nvlive {
namespace {

using testing_support::contentOf;
using testing_support::ScriptedFtpServer;
using testing_support::unixListingLine;

// The file every server offers, 10,000 bytes to match the "10000" the loop lists it with; every
// expected local file in the table is cut from it.
const QByteArray kContent = QByteArray::fromStdString(testing_support::randomBytes(10'000, 31));
// Bytes the client must not keep: the decoy's and the intruder's data, and the surplus sent past
// the file's end. They are one repeated letter, so a local file that took them shows it.
const QByteArray kEvil(10'000, 'E');
const QHostAddress kOtherHost("127.0.0.2");

// What a row changes: the server's answers, the client's mode and the local
// file it resumes.
struct Arrangement {
    // Held by reference: scripts change the server the loop made, before run connects to it.
    ScriptedFtpServer& server;
    // Rows are passive unless active() clears this.
    bool passive = true;
    QByteArray before;           // the local file before: a resume from its length
    std::int64_t announced = 0;  // the size the file was announced with
    std::int64_t cap = 0;        // the client's cap; 0: its own
};
using FtpScript = std::function<void(Arrangement&)>;

// One row of the table; name goes to SCOPED_TRACE, so a failing expectation names its row.
struct FtpCase {
    const char* name;
    // Empty: the loop's defaults stand, a 10,000-byte file listed at 10000.
    FtpScript script;
    // Compared with what run returns, which is false at the first step that fails.
    bool succeeds;
    int error;             // FtpGetLastError after a failure
    QByteArray local;      // the local file afterwards
    bool partial = false;  // the local file holds a start of local, as much as arrived
};

// The script builders nest: each sets its own part of the arrangement and then runs the inner
// script, so active(answers(...)) both turns passive mode off and changes the server.
FtpScript active(FtpScript script = {})
{
    return [script](Arrangement& arrangement) {
        arrangement.passive = false;
        if (script)
            script(arrangement);
    };
}

// The loop writes before into the local file, and run passes its length as the offset. For
// example, kContent.left(4'000) makes the client ask for the file from byte 4,000.
FtpScript resumeFrom(QByteArray before, FtpScript script = {})
{
    return [before, script](Arrangement& arrangement) {
        arrangement.before = before;
        if (script)
            script(arrangement);
    };
}

// The file announced with a size, and the client's cap.
FtpScript bounded(std::int64_t announced, std::int64_t cap, FtpScript script = {})
{
    // A cap of 0 here makes run use kDefaultSizeCap; an announced size of 0 is what every row not
    // built with bounded() has.
    return [announced, cap, script](Arrangement& arrangement) {
        arrangement.announced = announced;
        arrangement.cap = cap;
        if (script)
            script(arrangement);
    };
}

// Replaces the loop's default listing with file.bin at the given size text, so rows can list sizes
// that are not numbers or do not fit.
FtpScript listedAs(std::string size)
{
    return [size](Arrangement& arrangement) { arrangement.server.listing = unixListingLine("file.bin", size); };
}

// Only the server's answers change.
FtpScript answers(std::function<void(ScriptedFtpServer&)> change)
{
    return [change](Arrangement& arrangement) { change(arrangement.server); };
}

// RETR answered by 150, the given bytes, a closed data connection and 226.
FtpScript sends(QByteArray bytes)
{
    // bytes is captured by value so the RETR handler still holds it when the command arrives, long
    // after sends has returned.
    return answers([bytes](ScriptedFtpServer& server) {
        server.on("RETR", [&server, bytes](const std::string&) { server.transfer(bytes); });
    });
}

// RETR answered by a data connection closed without data, and the reply.
FtpScript endsWithoutStarting(QByteArray final)
{
    return answers([final](ScriptedFtpServer& server) {
        server.on("RETR", [&server, final](const std::string&) {
            // The data connection is closed before any reply, and the reply that follows is the
            // final one, so the client sees no 150 and no byte.
            server.withData([](QTcpSocket& socket) { socket.disconnectFromHost(); });
            server.reply(final);
        });
    });
}

// PASV answered with the server's own data port, under another host's
// address, where a decoy listens on the same port and sends its own bytes.
void passiveNamesOtherHost(ScriptedFtpServer& server)
{
    server.on("PASV", [&server](const std::string&) {
        // The decoy takes the same port number as the server's real passive port, so the 227
        // differs from an honest one only in its host. The row expects success with kContent, so
        // the client must not connect to the host the 227 names.
        const quint16 port = server.openPassive();
        // Parented to the server, so it goes away with the row's server.
        auto* decoy = new QTcpServer(&server);
        QObject::connect(decoy, &QTcpServer::newConnection, decoy, [decoy] {
            // Drains every pending connection, so each one the client makes gets kEvil and is
            // closed.
            while (QTcpSocket* socket = decoy->nextPendingConnection()) {
                socket->write(kEvil);
                socket->disconnectFromHost();
            }
        });
        EXPECT_TRUE(decoy->listen(kOtherHost, port)) << "127.0.0.2 must be usable";
        // The port is sent as its high and low byte, as FTP's 227 form has it: port 5001 gives
        // "19,137", and 19 × 256 + 137 = 5001.
        server.reply("227 Entering Passive Mode (127,0,0,2," + QByteArray::number(port / 256) + ","
                     + QByteArray::number(port % 256) + ").\r\n");
    });
}

// After PORT, a third party from 127.0.0.2 connects to the client's data
// port first and sends its bytes; the server's own connection follows once
// the third party's is gone.
void thirdPartyConnectsFirst(ScriptedFtpServer& server)
{
    server.on("RETR", [&server](const std::string&) {
        server.reply("150 Opening data connection.\r\n");
        auto* intruder = new QTcpSocket(&server);
        EXPECT_TRUE(intruder->bind(kOtherHost, 0)) << "127.0.0.2 must be usable";
        QObject::connect(intruder, &QTcpSocket::connected, intruder, [intruder] {
            intruder->write(kEvil);
            intruder->disconnectFromHost();
        });
        // The server's own connection starts only after the intruder's is gone. The client must
        // therefore refuse the first connection and still take the second, since the row expects
        // kContent.
        QObject::connect(intruder, &QTcpSocket::disconnected, &server, [&server] {
            server.withData([&server](QTcpSocket& socket) {
                socket.write(kContent);
                socket.disconnectFromHost();
                server.reply("226 Transfer complete.\r\n");
            });
        });
        // portTarget holds the address and port the client named in PORT. It is dereferenced
        // without a check, because in active mode PORT comes before RETR.
        intruder->connectToHost(server.portTarget()->first, server.portTarget()->second);
    });
}

// A real passive port is opened, so only the text of the 227 is wrong; the number rows use it for
// malformed replies.
FtpScript passiveReply(QByteArray text)
{
    return answers([text](ScriptedFtpServer& server) {
        server.on("PASV", [&server, text](const std::string&) {
            (void)server.openPassive();
            server.reply(text);
        });
    });
}

QByteArray manyLines(const QByteArray& line, qsizetype total)
{
    // Always more than total bytes: total / size + 1 copies. A 10-byte line and a total of 25 give
    // 3 copies, 30 bytes.
    return line.repeated(total / line.size() + 1);
}

// Connects, then downloads file.bin as the case says; false at the first
// step that fails.
bool run(const Arrangement& arrangement, FtpClient& client, const std::filesystem::path& local)
{
    // A time-out of 1, so the row whose greeting trickles runs past it.
    client.setTimeout(1);
    client.setPassiveMode(arrangement.passive);
    // A cap of 0 from bounded() stands for "the client's own", kDefaultSizeCap.
    client.setSizeBounds(arrangement.announced, arrangement.cap > 0 ? arrangement.cap : kDefaultSizeCap);
    if (!client.Connect("127.0.0.1", arrangement.server.port()))
        return false;
    // The resume offset is the length of the local file the loop wrote, 0 when there is none.
    return client.DownloadFile("file.bin", local.string(), 1, arrangement.before.size());
}

class FtpHostileTest : public ::testing::Test {
protected:
    // Qt sockets need the core application before any server or client is made.
    void SetUp() override { testing_support::ensureCoreApplication(); }

    testing_support::TempFolder folder_;
    // Used only by the single-scenario tests below; the table makes a fresh client for each row.
    FtpClient client_;
};

TEST_F(FtpHostileTest, DownloadEndsAsTheServersBehaviourDeserves)
{
    // Over 17 MB of listing lines, built once outside the table because the row that uses it
    // captures it by reference.
    const QByteArray tooLongListing = manyLines(unixListingLine("other.bin", "1"), 17 * 1024 * 1024);
    const FtpCase cases[] = {
        {"the whole file", {}, true, 0, kContent},
        {"the whole file, active", active(), true, 0, kContent},
        {"resumed to the whole file", resumeFrom(kContent.left(4'000)), true, 0, kContent},
        // Length
        {"data closed after 5,000 of 10,000 bytes", sends(kContent.left(5'000)), false, kFtpErrorIncomplete,
         kContent.left(5'000)},
        {"resume closed after 3,000 of the 6,000 bytes left",
         resumeFrom(kContent.left(4'000), sends(kContent.mid(4'000, 3'000))), false, kFtpErrorIncomplete,
         kContent.left(7'000)},
        {"30 dribbled bytes, then 226", answers([](ScriptedFtpServer& server) {
             // 30 of the 10,000 bytes arrive slowly and then come a closed connection and a normal
             // 226. A proper-looking end must still count as incomplete when the listed size was
             // not reached.
             server.on("RETR", [&server](const std::string&) {
                 server.reply("150 Opening data connection.\r\n");
                 server.withData([&server](QTcpSocket& socket) {
                     ScriptedFtpServer::trickle(socket, kContent.left(30), 20, [&server, &socket] {
                         socket.disconnectFromHost();
                         server.reply("226 Transfer complete.\r\n");
                     });
                 });
             });
         }),
         false, kFtpErrorIncomplete, kContent.left(30)},
        {"226 without 150 and no data",
         endsWithoutStarting("226 Transfer complete.\r\n"),
         false,
         kFtpErrorIncomplete,
         {}},
        {"250 without 150 and no data", endsWithoutStarting("250 Done.\r\n"), false, kFtpErrorIncomplete, {}},
        {"more bytes than listed", sends(kContent + kEvil), false, kFtpErrorIncomplete, kContent},
        {"REST at the listed size", resumeFrom(kContent), false, kFtpErrorIncomplete, kContent},
        {"REST past the listed size", resumeFrom(kContent + "xyz"), false, kFtpErrorIncomplete, kContent + "xyz"},
        // Bounds: the announced size, the cap, the minimum rate
        {"unlisted, more bytes than announced",
         bounded(10'000, 0,
                 [](Arrangement& arrangement) {
                     // The listing names only other.bin, so LIST gives no size for file.bin and
                     // the announced 10,000 is the only bound. sends(...)(arrangement) applies one
                     // script inside another.
                     arrangement.server.listing = unixListingLine("other.bin", "1");
                     sends(kContent + kEvil)(arrangement);
                 }),
         false, kFtpErrorTooLarge, kContent},
        {"unlisted and unannounced, past the cap",
         bounded(0, 15'000,
                 [](Arrangement& arrangement) {
                     // With no announced size, the cap of 15,000 is the only bound: the 10,000
                     // content bytes plus 5,000 of kEvil are kept from the 20,000 sent.
                     arrangement.server.listing = unixListingLine("other.bin", "1");
                     sends(kContent + kEvil)(arrangement);
                 }),
         false, kFtpErrorTooLarge, kContent + kEvil.left(5'000)},
        {"listed past the announced size and the cap",
         bounded(10'000, 15'000, listedAs("20000")),
         false,
         kFtpErrorTooLarge,
         {}},
        {"listed past the announced size, within the cap", bounded(5'000, 15'000), true, 0, kContent},
        {"data trickling under the minimum rate", answers([](ScriptedFtpServer& server) {
             // Only 400 bytes, trickled too slowly. The row is partial because how many of them
             // land before the rate check trips is not fixed.
             server.on("RETR", [&server](const std::string&) {
                 server.reply("150 Opening data connection.\r\n");
                 server.withData([&server](QTcpSocket& socket) {
                     ScriptedFtpServer::trickle(socket, kContent.left(400), 5, [&server, &socket] {
                         socket.disconnectFromHost();
                         server.reply("226 Transfer complete.\r\n");
                     });
                 });
             });
         }),
         false, kFtpErrorTooSlow, kContent.left(400), true},
        // Data only from the server
        {"227 naming another host", answers(passiveNamesOtherHost), true, 0, kContent},
        {"a third party at the active data port", active(answers(thirdPartyConnectsFirst)), true, 0, kContent},
        // Bounded replies and listings
        {"a one-line reply over 64 KB",
         answers([](ScriptedFtpServer& server) {
             // A single reply line of 70 KB, past the 64 KB bound, sent before any download
             // starts.
             server.on("USER",
                       [&server](const std::string&) { server.reply("331 " + QByteArray(70 * 1024, 'x') + "\r\n"); });
         }),
         false,
         kFtpErrorReplyTooLong,
         {}},
        {"a many-line reply over 64 KB",
         answers([](ScriptedFtpServer& server) {
             // Continuation lines ("220-") past 100 KB before the final "220 Ready.", so each line
             // is short but the reply as a whole is too long.
             server.greet = [](QTcpSocket& socket) {
                 socket.write(manyLines("220-Welcome, and welcome again.\r\n", 100 * 1024) + "220 Ready.\r\n");
             };
         }),
         false,
         kFtpErrorReplyTooLong,
         {}},
        {"a listing over 16 MB",
         answers([&tooLongListing](ScriptedFtpServer& server) { server.listing = tooLongListing + server.listing; }),
         false,
         kFtpErrorDataTooLong,
         {}},
        {"17 MB of data before the transfer began",
         answers([](ScriptedFtpServer& server) {
             // The data connection is written and closed without a 150, and the data is over 16
             // MB, so the data limit must trip even when no transfer has begun.
             server.on("RETR", [&server](const std::string&) {
                 server.withData([](QTcpSocket& socket) {
                     socket.write(QByteArray(17 * 1024 * 1024, 'p'));
                     socket.disconnectFromHost();
                 });
                 server.reply("226 Transfer complete.\r\n");
             });
         }),
         false,
         kFtpErrorDataTooLong,
         {}},
        {"a greeting that trickles past the time-out",
         answers([](ScriptedFtpServer& server) {
             // A 406-byte greeting sent a little at a time, so the time-out of 1 set in run
             // expires before its line ends.
             server.greet = [](QTcpSocket& socket) {
                 ScriptedFtpServer::trickle(socket, "220 " + QByteArray(400, 'x') + "\r\n", 20, {});
             };
         }),
         false,
         kFtpErrorTimeout,
         {}},
        // Numbers
        {"a reply code with a sign",
         answers([](ScriptedFtpServer& server) { server.greeting = "-22 Ready.\r\n"; }),
         false,
         kFtpErrorUnreadable,
         {}},
        {"a reply code of four digits",
         answers([](ScriptedFtpServer& server) { server.greeting = "2200 Ready.\r\n"; }),
         false,
         kFtpErrorUnreadable,
         {}},
        {"a 227 field over 255", passiveReply("227 Passive (127,0,0,1,256,1).\r\n"), false, kFtpErrorUnreadable, {}},
        {"a 227 field that is no number",
         passiveReply("227 Passive (127,0,0,1,x,1).\r\n"),
         false,
         kFtpErrorUnreadable,
         {}},
        {"a 227 field with trailing text",
         passiveReply("227 Passive (127,0,0,1,4,1z).\r\n"),
         false,
         kFtpErrorUnreadable,
         {}},
        {"a 227 field of twenty digits",
         passiveReply("227 Passive (127,0,0,1,99999999999999999999,1).\r\n"),
         false,
         kFtpErrorUnreadable,
         {}},
        {"a 227 with five fields", passiveReply("227 Passive (127,0,0,1,4).\r\n"), false, kFtpErrorUnreadable, {}},
        {"a 227 naming port 0", passiveReply("227 Passive (127,0,0,1,0,0).\r\n"), false, kFtpErrorUnreadable, {}},
        {"a listed size past 32 bits", listedAs("99999999999"), false, kFtpErrorUnreadable, {}},
        {"a listed size that is no number", listedAs("12x"), false, kFtpErrorUnreadable, {}},
    };
    for (const FtpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each row, so one row's handlers and listing never reach the next.
        ScriptedFtpServer server;
        ASSERT_TRUE(server.listening());
        // The defaults are set before the row's script runs, so scripts can override or extend
        // them.
        server.file = kContent;
        server.listing = unixListingLine("file.bin", "10000");
        // announced and cap stay 0: no announced size, and the client's own cap.
        Arrangement arrangement{server, true, {}};
        if (c.script)
            c.script(arrangement);
        const auto local = folder_.path() / "file.bin";
        // Removed each row, so a file left by an earlier row is never taken for one to resume. A
        // file is written only when before is non-empty.
        std::filesystem::remove(local);
        if (!arrangement.before.isEmpty())
            folder_.write("file.bin", arrangement.before.toStdString());

        FtpClient client;
        const bool succeeded = run(arrangement, client, local);

        // The client's error description is printed to explain a mismatch.
        EXPECT_EQ(succeeded, c.succeeds) << client.GetFtpErrorDescription();
        if (!c.succeeds) {
            EXPECT_EQ(client.FtpGetLastError(), c.error);
            // A fault the client found is told in words (a time-out has none).
            if (c.error != kFtpErrorTimeout) {
                // The report a caller would show must be the same text as the description.
                EXPECT_EQ(client.failureReport(), client.GetFtpErrorDescription());
            }
        }
        const std::string bytes = contentOf(local);
        if (c.partial) {
            // The local file must be a prefix of the expected bytes; an empty file also passes.
            EXPECT_TRUE(c.local.toStdString().starts_with(bytes)) << bytes.size() << " bytes";
        } else {
            EXPECT_TRUE(bytes == c.local.toStdString()) << bytes.size() << " bytes";
        }
        // Every row, failing or not, must leave the client idle.
        EXPECT_FALSE(client.Busy());
    }
}

TEST_F(FtpHostileTest, NegativeListedSizeCountsAsUnknown)
{
    ScriptedFtpServer server;
    server.file = kContent;
    // A negative listed size must not fail the download as unreadable; the download succeeds and
    // the size counts as not listed, 0.
    server.listing = unixListingLine("file.bin", "-5000");
    client_.setPassiveMode(true);
    ASSERT_TRUE(client_.Connect("127.0.0.1", server.port()));
    ASSERT_TRUE(client_.DownloadFile("file.bin", (folder_.path() / "file.bin").string(), 1, 0));
    EXPECT_EQ(client_.ListedSize(), 0);
}

TEST_F(FtpHostileTest, ActiveModeNamesTheControlConnectionsLocalAddress)
{
    ScriptedFtpServer server;
    server.file = kContent;
    server.listing = unixListingLine("file.bin", "10000");
    client_.setPassiveMode(false);
    ASSERT_TRUE(client_.Connect("127.0.0.1", server.port()));
    ASSERT_TRUE(client_.DownloadFile("file.bin", (folder_.path() / "file.bin").string(), 1, 0));
    ASSERT_TRUE(server.portTarget());
    EXPECT_EQ(server.portTarget()->first, QHostAddress("127.0.0.1"));
}

TEST_F(FtpHostileTest, RestPastTheEndSendsNoRetr)
{
    ScriptedFtpServer server;
    server.file = kContent;
    server.listing = unixListingLine("file.bin", "10000");
    // The local file already holds all 10,000 listed bytes, and 10,000 is passed as the offset.
    folder_.write("file.bin", kContent.toStdString());
    client_.setPassiveMode(true);
    ASSERT_TRUE(client_.Connect("127.0.0.1", server.port()));
    EXPECT_FALSE(client_.DownloadFile("file.bin", (folder_.path() / "file.bin").string(), 1, 10'000));
    // The download must fail before asking for any data: neither REST nor RETR may appear among
    // the commands the server got.
    for (const std::string& line : server.received)
        EXPECT_FALSE(line.starts_with("RETR") || line.starts_with("REST")) << line;
}

// Through the downloader: a server that sends more than the file was
// announced with leaves no file the transfer created; a file the transfer
// resumed stays, holding no byte past the announced size.
TEST(FtpHostileDownload, AnOverrunLeavesNoFileItCreated)
{
    testing_support::ensureCoreApplication();
    testing_support::TempRegistry registry;
    testing_support::TempFolder folder;
    // Sets the "FTP Timeout" setting to 1 inside the temporary registry, the same time-out run
    // gives the table's client.
    ASSERT_TRUE(RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, kSettingsKey, "FTP Timeout", "1"));
    struct Case {
        const char* name;
        std::optional<QByteArray> before;  // a local file to resume
        std::optional<QByteArray> after;   // nullopt: no file
    };
    const Case cases[] = {
        {"a new file", std::nullopt, std::nullopt},
        {"a resumed file", kContent.left(4'000), kContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server;
        // 20,000 bytes are served against the 10,000 passed to start below.
        server.file = kContent + kEvil;
        // The listing names only other.bin, so the announced size is the only bound on file.bin.
        server.listing = unixListingLine("other.bin", "1");
        const auto target = folder.path() / "target.bin";
        std::filesystem::remove(target);
        testing_support::RecordingDownloadView view;
        if (c.before) {
            folder.write("target.bin", c.before->toStdString());
            // When the view is asked about the existing file it answers Resume, so the transfer
            // continues from its 4,000 bytes.
            view.existAnswer = ExistChoice::Resume;
        }
        Downloader downloader{view};

        downloader.start("ftp://127.0.0.1:" + server.port() + "/file.bin", target.string(), 10'000);

        // Exactly one outcome, Failed, is reported.
        EXPECT_EQ(view.outcomes, std::vector{TransferOutcome::Failed});
        if (view.messages.size() != 1) {
            ADD_FAILURE() << view.messages.size() << " messages";
        } else {
            EXPECT_TRUE(view.messages[0].text.starts_with("The server sent more than the 10000 bytes the file was "
                                                          "announced with"))
                << view.messages[0].text;
        }
        // A file the transfer created is gone after the overrun. A resumed file stays, holding
        // exactly kContent: its 4,000 bytes plus the next 6,000, and none of kEvil.
        EXPECT_EQ(std::filesystem::exists(target), c.after.has_value());
        if (c.after) {
            EXPECT_TRUE(contentOf(target) == c.after->toStdString()) << contentOf(target).size() << " bytes";
        }
    }
}

}  // namespace
}  // namespace nvlive
