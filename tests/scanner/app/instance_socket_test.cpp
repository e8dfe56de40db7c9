// The running scanner's lock and local socket against other users and
// against abuse by the same user: the folder they live in, the peer's user
// id, framed messages that keep every folder name whole, and the caps on
// connections, message length and idle time.

#include "controls/message_box.h"
#include "scanner/app/instance_start.h"
#include "scanner/app/single_instance.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/window_test_main.h"

#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using instance::Delivery;
using instance::MessageKind;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace fs = std::filesystem;

namespace {

// User id for the folders and sockets of another user; only the tests run as root use it to change
// owners.
constexpr uid_t kNobody = 65534;

// Runs work on another thread while this one serves the socket: sender and
// scanner share this test's one window thread otherwise.
template <typename Work>
auto whileServing(Work work)
{
    // launch::async puts the work on a new thread; this thread polls the future without blocking
    // and calls qWait, so its event loop keeps serving the scanner's socket until the work ends.
    auto result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(10);
    // get() hands back the work's result, or rethrows what the work threw.
    return result.get();
}

instance::SendOutcome sendWhileServing(const SingleInstance& sender, MessageKind kind, const QByteArray& payload)
{
    // The lambda holds sender and payload by reference; they outlive it because whileServing
    // returns only after the work has finished.
    return whileServing([&] { return sender.send(kind, payload); });
}

// A raw connection of the test's own, closed when it goes.
struct RawClient {
    explicit RawClient(const QString& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string native = path.toStdString();
        // The copy includes the terminating null, so the address is a null-terminated path.
        std::memcpy(address.sun_path, native.c_str(), native.size() + 1);
        // A failed connect does not throw: the descriptor stays open for the destructor, and tests
        // check connected themselves.
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawClient() { ::close(fd); }
    bool write(const QByteArray& bytes) const
    {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; the result
        // is true only if every byte went out in this one call.
        return ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }
    // True once the scanner has closed its end (after any answer).
    bool closedByPeer() const
    {
        char buffer[64];
        for (;;) {
            // MSG_DONTWAIT makes recv return -1 at once when nothing is waiting, so the call can
            // be repeated under QTRY_VERIFY without blocking; bytes read meanwhile pile up in
            // received, and 0 means the peer closed.
            const ssize_t count = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (count == 0)
                return true;
            if (count < 0)
                return false;
            received.append(buffer, count);
        }
    }
    int fd = -1;
    bool connected = false;
    // Mutable so that the const closedByPeer can keep what it reads.
    mutable QByteArray received;
};

// The descriptors this process may open are capped while it lives.
class DescriptorCap {
public:
    explicit DescriptorCap(rlim_t cap)
    {
        ::getrlimit(RLIMIT_NOFILE, &previous_);
        rlimit lowered = previous_;
        // Only the soft limit is lowered; the hard limit stays, and the destructor puts the
        // earlier soft limit back.
        lowered.rlim_cur = cap;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorCap() { ::setrlimit(RLIMIT_NOFILE, &previous_); }

private:
    rlimit previous_{};
};

std::size_t openDescriptors()
{
    // Counts the entries of /proc/self/fd, the descriptors now open, so a cap can leave a fixed
    // number free above them.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

}  // namespace

class InstanceSocketTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function; draining the recorded message boxes means each test counts
    // only the boxes it causes.
    void init() { controls::MessageBoxHook::takeShown(); }

    void lockAndSocketLiveInAFolderOfTheUsersOwn_data()
    {
        QTest::addColumn<bool>("runtimeFolderSet");
        QTest::addColumn<QString>("folderName");  // of the runtime or cache folder, in a temporary one
        QTest::newRow("XDG_RUNTIME_DIR") << true << "runtime";
        QTest::newRow("no XDG_RUNTIME_DIR: the user's cache folder") << false << "cache";
        // Paths longer than a socket address holds.
        const QString longName = QString(150, 'l');
        QTest::newRow("a long XDG_RUNTIME_DIR") << true << longName;
        QTest::newRow("no XDG_RUNTIME_DIR: a long cache folder") << false << longName;
    }

    void lockAndSocketLiveInAFolderOfTheUsersOwn()
    {
        QFETCH(bool, runtimeFolderSet);
        QFETCH(QString, folderName);
        TempFolder temp;
        // TMPDIR points into the test's folder so nothing is made in the shared temporary folder.
        ScopedEnvironment tmp("TMPDIR", temp.path().string());
        const fs::path named = temp.path() / folderName.toStdString();
        ScopedEnvironment cache("XDG_CACHE_HOME", named.string());
        fs::create_directories(named);
        // The folder is made owner-only beforehand, as the scanner requires a private folder.
        fs::permissions(named, fs::perms::owner_all);
        // An empty value stands for a runtime folder that is not set.
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", runtimeFolderSet ? named.string() : "");
        SingleInstance running("C:\\private");
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        // On failure the scanner's own reason is printed.
        QVERIFY2(running.listen(), qPrintable(running.failure()));
        const fs::path folder = fs::path(running.lockPath().toStdString()).parent_path();
        QCOMPARE(fs::path(running.socketPath().toStdString()).parent_path(), folder);
        // With a runtime folder the lock and socket sit directly in it; without one they go in a
        // subfolder of the cache folder.
        if (runtimeFolderSet)
            QCOMPARE(folder, named);
        else
            QCOMPARE(folder, named / "norvane");
        struct stat status {};
        // lstat, not stat, so a link at the folder's place would show as a link rather than as its
        // target.
        QCOMPARE(::lstat(folder.c_str(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(status.st_uid, ::geteuid());
        // Only the permission bits are compared, and they must allow the owner alone: exactly
        // 0700.
        QCOMPARE(status.st_mode & 0777, 0700u);
        // The socket must answer even when the folder's path is long.
        QVERIFY(running.answers());
    }

    // Without a runtime folder, nothing another user can make first decides
    // whether the scanner starts: the shared temporary folder is not used
    // at all, so a folder planted there under the scanner's old name (made
    // by another user, or left open to everyone) changes nothing.
    void withoutARuntimeFolderNoOtherUserCanStopTheStart_data()
    {
        QTest::addColumn<bool>("planted");
        QTest::newRow("nothing in the temporary folder") << false;
        QTest::newRow("a folder planted in the temporary folder") << true;
    }

    void withoutARuntimeFolderNoOtherUserCanStopTheStart()
    {
        QFETCH(bool, planted);
        TempFolder temp;
        fs::create_directories(temp.path() / "tmp");
        fs::permissions(temp.path() / "tmp", fs::perms::all | fs::perms::sticky_bit);
        ScopedEnvironment tmp("TMPDIR", (temp.path() / "tmp").string());
        ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", "");
        ScopedEnvironment cache("XDG_CACHE_HOME", (temp.path() / "home" / ".cache").string());
        if (planted) {
            // Root can plant another user's folder; anyone else plants one
            // open to all, as another user could leave it.
            const fs::path folder = temp.path() / "tmp" / ("norvaneantimalware-" + std::to_string(::geteuid()));
            // chmod follows mkdir because the umask may clear bits of the mode given to mkdir.
            QCOMPARE(::mkdir(folder.c_str(), 0777), 0);
            QCOMPARE(::chmod(folder.c_str(), 0777), 0);
            if (::geteuid() == 0)
                QCOMPARE(::chown(folder.c_str(), kNobody, kNobody), 0);
        }

        SingleInstance scanner("C:\\planted");
        // nullopt means this start goes on as the running scanner; other starts get an exit status
        // instead.
        QCOMPARE(claimOrBringForward(scanner, 0), std::nullopt);
        QVERIFY2(scanner.listen(), qPrintable(scanner.failure()));
        QVERIFY(scanner.answers());
        const fs::path folder = fs::path(scanner.lockPath().toStdString()).parent_path();
        QCOMPARE(folder, temp.path() / "home" / ".cache" / "norvane");
        QCOMPARE(fs::path(scanner.socketPath().toStdString()).parent_path(), folder);
        struct stat status {};
        QCOMPARE(::lstat(folder.c_str(), &status), 0);
        QCOMPARE(status.st_uid, ::geteuid());
        QCOMPARE(status.st_mode & 0777, 0700u);
        // A start that succeeds shows no message box.
        QCOMPARE(controls::MessageBoxHook::takeShown().size(), std::size_t{0});
    }

    // No runtime folder and no home: there is no folder of the user's own,
    // and the start says so rather than using a shared one.
    void withoutARuntimeFolderOrAHomeTheStartSaysWhy()
    {
        TempFolder temp;
        ScopedEnvironment tmp("TMPDIR", temp.path().string());
        ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", "");
        ScopedEnvironment noCache("XDG_CACHE_HOME", "");
        ScopedEnvironment noHome("HOME", "");
        SingleInstance scanner("C:\\homeless");
        // The start ends with status 1, names XDG_RUNTIME_DIR in its reason and shows exactly one
        // box.
        QCOMPARE(claimOrBringForward(scanner, 0), std::optional<int>(1));
        QVERIFY2(scanner.failure().contains("XDG_RUNTIME_DIR"), qPrintable(scanner.failure()));
        QCOMPARE(controls::MessageBoxHook::takeShown().size(), std::size_t{1});
        // An empty temporary folder shows the start wrote nothing to the shared place either.
        QVERIFY(fs::is_empty(temp.path()));
    }

    // A runtime folder another user made, or that anyone may enter, must
    // not decide whether the scanner starts: it says why and ends with
    // status 1.
    void aFolderThatIsNotPrivateStopsTheStartWithAMessage_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("reason");
        QTest::newRow("made by another user first") << "foreign owner"
                                                    << "belongs to user 65534";
        QTest::newRow("open to others") << "mode 0755"
                                        << "is open to other users (mode 0755)";
        QTest::newRow("a link") << "link"
                                << "is a link";
        QTest::newRow("a file") << "file"
                                << "is not a folder";
    }

    void aFolderThatIsNotPrivateStopsTheStartWithAMessage()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, reason);
        // Only root can hand a folder to another user, so this row is skipped for anyone else.
        if (setUp == "foreign owner" && ::geteuid() != 0)
            QSKIP("only root can make a folder that belongs to another user");
        TempFolder temp;
        const fs::path folder = temp.path() / "runtime";
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.string());
        if (setUp == "link") {
            fs::create_directory(temp.path() / "elsewhere");
            fs::permissions(temp.path() / "elsewhere", fs::perms::owner_all);
            // The link's target is private, so only the check on the link itself can refuse it.
            fs::create_directory_symlink(temp.path() / "elsewhere", folder);
        } else if (setUp == "file") {
            temp.write(folder.filename().string(), "");
        } else {
            // The same mkdir and chmod pair as above, so the mode is exact despite the umask.
            QCOMPARE(::mkdir(folder.c_str(), setUp == "mode 0755" ? 0755 : 0700), 0);
            QCOMPARE(::chmod(folder.c_str(), setUp == "mode 0755" ? 0755 : 0700), 0);
            if (setUp == "foreign owner")
                QCOMPARE(::chown(folder.c_str(), kNobody, kNobody), 0);
        }

        SingleInstance scanner("C:\\private");
        QCOMPARE(claimOrBringForward(scanner, 0), std::optional<int>(1));
        QVERIFY2(scanner.failure().contains(reason), qPrintable(scanner.failure()));
        const auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].icon, QMessageBox::Critical);
        QVERIFY(shown[0].text.contains(reason));
        // A refused folder must not get a lock file inside it.
        QVERIFY(!fs::exists(folder / (scanner.name().toStdString() + ".lock")));
    }

    // Listening is checked too: the folder may have changed since the lock
    // was taken.
    void listeningFailsWithTheReason_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder opened after the lock") << "open"
                                                      << "is open to other users";
        QTest::newRow("folder replaced by a link after the lock") << "link"
                                                                  << "is a link";
    }

    void listeningFailsWithTheReason()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, reason);
        TempFolder temp;
        const fs::path folder = temp.path() / "runtime";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.string());
        SingleInstance running("C:\\listen");
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        if (setUp == "open")
            fs::permissions(folder, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
        if (setUp == "link") {
            // The private folder moves away and a link to it takes its path: owner and mode still
            // pass, and only the link check can fail.
            fs::rename(folder, temp.path() / "moved");
            fs::create_directory_symlink(temp.path() / "moved", folder);
        }
        QVERIFY(!running.listen());
        QVERIFY2(running.failure().contains(reason), qPrintable(running.failure()));
        // A scanner whose listen failed must not answer.
        QVERIFY(!running.answers());
    }

    // A socket bound by another user at the scanner's place gets nothing:
    // not the folder, not even the frame's first byte.
    void aSocketOfAnotherUserGetsNothing()
    {
        if (::geteuid() != 0)
            QSKIP("only root can listen as another user");
        SingleInstance sender("C:\\foreign");
        // The claim makes the private folder that the child binds its socket in.
        QCOMPARE(sender.claim(), SingleInstance::Claim::Claimed);  // makes the private folder
        // The child writes one byte to this pipe once it listens, then the count of bytes it
        // received.
        int report[2];
        QCOMPARE(::pipe(report), 0);
        const std::string path = sender.socketPath().toStdString();
        const pid_t child = ::fork();
        if (child == 0) {
            // Bound as root in the private folder, listening as nobody: the
            // peer's user id is the one it listened with.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            // Bound as root, then setuid to kNobody before listen; any failing step ends the child
            // with status 1 before it writes, so the read below gets nothing and fails.
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::setuid(kNobody) != 0
                || ::listen(fd, 4) != 0)
                ::_exit(1);
            const char ready = 'r';
            [[maybe_unused]] auto written = ::write(report[1], &ready, 1);
            const int peer = ::accept(fd, nullptr, nullptr);
            long total = 0;
            char buffer[256];
            // Reads until the sender closes, adding up every byte that arrived.
            for (ssize_t count; (count = ::read(peer, buffer, sizeof(buffer))) > 0;)
                total += count;
            written = ::write(report[1], &total, sizeof(total));
            ::_exit(0);
        }
        ::close(report[1]);
        char ready = 0;
        // Waits until the child listens, so the send cannot reach the path before the socket is
        // bound.
        QCOMPARE(::read(report[0], &ready, 1), ssize_t{1});

        const instance::SendOutcome sent = sender.send(MessageKind::ScanFolder, QString("Z:\\secret"));
        // The sender refuses a peer of another user and names the owner's user id in its reason.
        QCOMPARE(sent.delivery, Delivery::ForeignOwner);
        QVERIFY2(sent.reason.contains("belongs to user 65534"), qPrintable(sent.reason));
        long received = -1;
        QCOMPARE(::read(report[0], &received, sizeof(received)), ssize_t(sizeof(received)));
        // Zero bytes reached the foreign socket.
        QCOMPARE(received, 0L);
        ::close(report[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(!sender.answers());
    }

    void foldersKeepTheirNames_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::newRow("line break") << QByteArray("Z:\\tmp\\a\nb");
        QTest::newRow("carriage return and tab") << QByteArray("Z:\\tmp\\a\r\tb");
        QTest::newRow("not ASCII") << QByteArray("Z:\\tmp\\\xc3\x9c\xc3\xa9 \xd0\x96");
        QTest::newRow("spaces inside") << QByteArray("C:\\My Data\\x y");
    }

    void foldersKeepTheirNames()
    {
        QFETCH(QByteArray, folder);
        SingleInstance running("C:\\names");
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::folderReceived);
        // A second object with the same string plays the later start; it sends without claiming.
        SingleInstance later("C:\\names");
        QCOMPARE(sendWhileServing(later, MessageKind::ScanFolder, folder).delivery, Delivery::Delivered);
        QCOMPARE(received.count(), 1);
        // The signal's first argument, turned back into UTF-8, must match the sent bytes exactly.
        QCOMPARE(received.front().front().toString().toUtf8(), folder);
    }

    void foldersTheScannerCannotTakeAreRefusedWithTheReason_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not UTF-8") << QByteArray("Z:\\tmp\\\xff\xfe") << "not UTF-8";
        QTest::newRow("empty") << QByteArray() << "no folder";
        QTest::newRow("no drive") << QByteArray("tmp\\data") << "not a path with a drive";
        QTest::newRow("double quote") << QByteArray("Z:\\tmp\\\"quoted\"") << "double quotes";
        QTest::newRow("leading space") << QByteArray(" Z:\\tmp") << "spaces at the ends";
        QTest::newRow("trailing space") << QByteArray("Z:\\tmp\\x ") << "spaces at the ends";
    }

    void foldersTheScannerCannotTakeAreRefusedWithTheReason()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QString, reason);
        SingleInstance running("C:\\refusals");
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::folderReceived);
        SingleInstance later("C:\\refusals");
        const instance::SendOutcome sent = sendWhileServing(later, MessageKind::ScanFolder, folder);
        // Each bad folder is refused with a reason the sender gets back, and no folder signal is
        // emitted.
        QCOMPARE(sent.delivery, Delivery::Refused);
        QVERIFY2(sent.reason.contains(reason), qPrintable(sent.reason));
        QCOMPARE(received.count(), 0);
    }

    // The length says 4 GB: the scanner refuses at the header and never
    // buffers what follows.
    void aMessageLongerThanTheCapIsRefusedAtItsHeader()
    {
        SingleInstance running("C:\\long");
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::folderReceived);
        RawClient client(running.socketPath());
        QVERIFY(client.connected);
        // The frame is one kind byte then four length bytes, all 0xff here; 64 KiB of filler
        // follows, which the scanner must not keep.
        QVERIFY(client.write(QByteArray("F\xff\xff\xff\xff", 5) + QByteArray(64 * 1024, 'x')));
        QTRY_VERIFY(client.closedByPeer());
        // The answer's first byte is R, the kind of a refusal.
        QCOMPARE(client.received.left(1), QByteArray("R"));
        QVERIFY(client.received.contains("longer than"));
        QCOMPARE(received.count(), 0);
        // The scanner has dropped the connection on its side as well.
        QCOMPARE(running.openConnections(), std::size_t{0});
    }

    void aConnectionThatSendsNothingIsClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a header") << QByteArray("F\0", 2);
        // A whole header, then only the first three bytes of the folder it announces.
        QTest::newRow("part of the folder") << QByteArray("F\0\0\0\x10Z:\\", 8);
    }

    void aConnectionThatSendsNothingIsClosed()
    {
        QFETCH(QByteArray, sent);
        instance::ServerLimits limits;
        // A 50 ms idle cap keeps the wait for the close short.
        limits.idleMs = 50;
        SingleInstance running("C:\\idle", nullptr, limits);
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        RawClient client(running.socketPath());
        // Writing the empty row sends no bytes and still counts as success.
        QVERIFY(client.write(sent));
        QTRY_VERIFY(client.closedByPeer());
        QCOMPARE(running.openConnections(), std::size_t{0});
        // An idle connection is closed without any answer.
        QVERIFY(client.received.isEmpty());
    }

    // More idle connections than the process has descriptors: the scanner
    // holds only a few (a new one closes the oldest) and still answers.
    void manyIdleConnectionsNeverShutTheSocket()
    {
        // Far more connections than the 64 free descriptors the cap below leaves.
        constexpr int kIdle = 400;
        SingleInstance running("C:\\crowd");
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        // The cap comes after listen, so the scanner's own socket is already open.
        DescriptorCap cap(openDescriptors() + 64);
        int done[2];
        int hold[2];
        QCOMPARE(::pipe(done), 0);
        QCOMPARE(::pipe(hold), 0);
        const std::string path = running.socketPath().toStdString();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(hold[1]);  // else the wait below never ends
            // The child inherited the lowered cap through fork and raises its own soft limit so it
            // can hold every connection.
            rlimit enough{4096, 4096};
            ::setrlimit(RLIMIT_NOFILE, &enough);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            for (int i = 0; i < kIdle; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                // Connections are never closed in the loop; one that fails ends the child with
                // status 1, which the last check catches.
                if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                    ::_exit(1);
            }
            const char byte = 'd';
            [[maybe_unused]] auto written = ::write(done[1], &byte, 1);
            char wait = 0;
            // Blocks until the parent closes its end of hold, which ends the read.
            [[maybe_unused]] auto read = ::read(hold[0], &wait, 1);  // until the test lets go
            ::_exit(0);
        }
        ::close(done[1]);
        ::close(hold[0]);
        pollfd finished{done[0], POLLIN, 0};
        // poll with no timeout lets QTRY keep the event loop running for up to 30 s; the child
        // finishes only if the scanner keeps accepting.
        QTRY_VERIFY_WITH_TIMEOUT(::poll(&finished, 1, 0) == 1, 30000);
        QTest::qWait(50);  // lets the scanner take what is still queued
        // A default-constructed ServerLimits gives the default cap on connections held at once.
        QVERIFY(running.openConnections() <= instance::ServerLimits{}.connections);

        SingleInstance later("C:\\crowd");
        const instance::SendOutcome sent =
            whileServing([&] { return later.send(MessageKind::ScanFolder, QString("Z:\\after the crowd")); });
        ::close(hold[1]);
        ::close(done[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        QCOMPARE(sent.delivery, Delivery::Delivered);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Accepting fails while the process is out of descriptors; the socket
    // stays bound and the waiting connection is served once they are back.
    void aConnectionMadeWhileDescriptorsRanOutIsServedLater()
    {
        SingleInstance running("C:\\exhausted");
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::folderReceived);
        // Made before the descriptors run out, so its own socket and connect do not depend on
        // them.
        RawClient client(running.socketPath());  // its descriptor before they run out
        {
            DescriptorCap cap(openDescriptors() + 16);
            std::vector<int> filler;
            // Opens /dev/null until open fails, using every descriptor the cap allows.
            for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                filler.push_back(fd);
            QVERIFY(client.connected);
            QVERIFY(client.write(instance::frame('F', "Z:\\while out")));
            // The scanner tries to accept now and fails, since no descriptor is free; the
            // connection stays queued.
            QTest::qWait(100);  // the scanner tries to accept now, and fails
            // No connection is held while accepting fails.
            QCOMPARE(running.openConnections(), std::size_t{0});
            // The filler is closed and the cap restored at the end of the block, so the next
            // accept can succeed.
            for (int fd : filler)
                ::close(fd);
        }
        QTRY_VERIFY(client.closedByPeer());
        // The delayed connection gets an A frame with an empty payload, and its folder is passed
        // on once.
        QCOMPARE(client.received, instance::frame('A', {}));
        QCOMPARE(received.count(), 1);
        SingleInstance later("C:\\exhausted");
        // The listening socket still serves a later start after the failed accepts.
        QCOMPARE(sendWhileServing(later, MessageKind::ShowWindow, {}).delivery, Delivery::Delivered);
    }

    void aSecondStartBringsTheRunningWindowForward()
    {
        SingleInstance running("C:\\second");
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        QSignalSpy shown(&running, &SingleInstance::showRequested);
        SingleInstance second("C:\\second");
        // A wait of up to 5000 ms; status 0 tells the second start to end because the running
        // window was asked to show.
        QCOMPARE(whileServing([&] { return claimOrBringForward(second, 5000); }), std::optional<int>(0));
        QCOMPARE(shown.count(), 1);
        QVERIFY(controls::MessageBoxHook::takeShown().empty());
    }

    void aRunningInstanceThatNeverAnswersIsReported()
    {
        SingleInstance running("C:\\silent");
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);  // never listens
        SingleInstance second("C:\\silent");
        // A wait of only 200 ms for an answer that never comes, then status 1 and a message.
        QCOMPARE(claimOrBringForward(second, 200), std::optional<int>(1));
        const auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QVERIFY(shown[0].text.contains("already running but does not answer"));
    }
};

NORVANE_WINDOW_TEST_MAIN(InstanceSocketTest)
#include "instance_socket_test.moc"
