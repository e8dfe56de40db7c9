// nvlive.exe as a user runs it: the real program on a virtual X screen (the
// test runs under xvfb-run), driven through its buttons with xdotool,
// against a real nginx publishing a newer tool and a newer signature list.
// With NORVANE_SCREENSHOT_DIR set, each page is saved there as a picture.

#include "platform/files.h"
#include "scanner/datafiles/list_store.h"

#include "support/file_contents.h"
#include "support/nginx_server.h"
#include "support/qt_event_loop.h"
#include "support/random_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing_support::contentOf;

const QString kTitle = "^Norvane Anti malware Liveupdate$";

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(15000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

class NvliveProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || run("which", {"xdotool"}).isEmpty())
            GTEST_SKIP() << "needs a virtual X screen and xdotool (ctest runs it under xvfb-run)";
        if (!testing_support::NginxServer::available())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps)";
        testing_support::ensureCoreApplication();
        nginx_ = std::make_unique<testing_support::NginxServer>();
        ASSERT_TRUE(nginx_->running());
        fs::create_directory(app_);
    }

    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NORVANE_APP_DIR", QString::fromStdString(app_.string()));
        environment.insert("NORVANE_VENDOR_HOST", "127.0.0.1:" + QString::number(nginx_->port()));
        environment.insert("NORVANE_REGISTRY", QString::fromStdString((root_.path() / "registry.sqlite").string()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // A sanitizer build reports what the desktop's D-Bus library keeps
        // until the process ends; that memory is the system library's, not ours.
        const fs::path suppressions = root_.path() / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        environment.insert("LSAN_OPTIONS", QString::fromStdString("suppressions=" + suppressions.string()));
        program_.setProcessEnvironment(environment);
        program_.start(QString::fromLocal8Bit(qgetenv("NORVANE_APP_BIN")) + "/nvlive.exe", {});
        ASSERT_TRUE(program_.waitForStarted());
        ASSERT_TRUE(testing_support::runEventsUntil([&] { return windows().size() == 1; }))
            << program_.readAllStandardError().toStdString();
        window_ = windows().front();
    }

    QStringList windows() const
    {
        return run("xdotool", {"search", "--onlyvisible", "--name", kTitle}).split('\n', Qt::SkipEmptyParts);
    }

    // Clicks at a point of frmMain (its own coordinates, as its form places
    // the controls). Leaving the topmost state gives the window a new X window.
    void click(int x, int y)
    {
        if (const QStringList shown = windows(); shown.size() == 1)
            window_ = shown.front();
        run("xdotool", {"mousemove", "--window", window_, QString::number(x), QString::number(y)});
        run("xdotool", {"click", "1"});
    }

    // Answers the message box that is up with a key (Escape is No, Return the default).
    bool answer(const QString& key)
    {
        QString box;
        if (!testing_support::runEventsUntil([&] {
                // Its title is frmMain's: it is the window made last.
                const QStringList shown = windows();
                if (shown.size() == 2) {
                    const bool firstIsNewer = shown[0].toULongLong() > shown[1].toULongLong();
                    box = firstIsNewer ? shown[0] : shown[1];
                    window_ = firstIsNewer ? shown[1] : shown[0];
                }
                return !box.isEmpty();
            }))
            return false;
        shot("message");
        run("xdotool", {"windowfocus", "--sync", box});
        run("xdotool", {"key", key});
        return testing_support::runEventsUntil([&] { return !windows().contains(box); });
    }

    void shot(const std::string& name)
    {
        const QString folder = qEnvironmentVariable("NORVANE_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            run("import",
                {"-window", "root",
                 folder + "/nvlive-" + QString::number(++shots_) + "-" + QString::fromStdString(name) + ".png"});
    }

    std::size_t requestsFor(std::string_view path) const
    {
        std::size_t count = 0;
        for (const std::string& entry : nginx_->accessLog())
            count += entry.find(path) != std::string::npos;
        return count;
    }

    std::string enciphered(std::string_view plain) const
    {
        const fs::path source = root_.path() / "plain.txt";
        const fs::path packed = root_.path() / "packed.sig";
        std::ofstream(source, std::ios::binary) << plain;
        EXPECT_TRUE(datafiles::makeListStore()
                        .EncryptToDestFile(platform::toWindowsPath(source), platform::toWindowsPath(packed))
                        .ok());
        return contentOf(packed);
    }

    testing_support::TempFolder root_;
    fs::path app_ = root_.path() / "app";
    std::unique_ptr<testing_support::NginxServer> nginx_;
    QProcess program_;
    QString window_;
    int shots_ = 0;
};

TEST_F(NvliveProgramTest, ANewerToolAndListAreDownloadedAndInstalled)
{
    const std::string tool = testing_support::randomBytes(1'500'000, 7);
    const std::string list = enciphered("clean list\r\n0123456789abcdef0123456789abcdef\r\n");
    std::ofstream(app_ / "liveupdate.txt") << "1.0,tool.exe\r\n1.0,data.zip\r\n";
    std::ofstream(app_ / "tool.exe") << "old tool";
    std::ofstream(app_ / "data.sig") << enciphered("old clean list\r\n");
    // A newer product version exists: the question after the last download is answered No.
    std::ofstream(app_ / "cup.txt") << "99\r\n0\r\n0\r\nx\r\nhttp://127.0.0.1:1/setup.exe\r\nsetup.exe\r\n1\r\n";
    nginx_->serve("slow/files/tool.exe", tool);
    nginx_->serve("files/data.zip", list);
    // The tool comes slowly, so that its progress can be seen.
    nginx_->serve("updates.txt",
                  "2.0," + nginx_->url("/slow/files/tool.exe") + ",tool.exe,1500000,x,Tool,A newer tool\r\n" + "2.0,"
                      + nginx_->url("/files/data.zip") + ",data.zip," + std::to_string(list.size())
                      + ",x,Signatures,The clean list\r\n");
    start();
    shot("welcome");
    click(126, 288);  // "Start Checking for updates"
    ASSERT_TRUE(testing_support::runEventsUntil([&] { return requestsFor("/updates.txt") == 1; }));
    testing_support::runEventsUntil([] { return false; }, std::chrono::milliseconds(500));
    shot("list");
    click(414, 338);  // "Start Downloading"
    ASSERT_TRUE(testing_support::runEventsUntil([&] {
        for (const auto& entry : fs::directory_iterator(app_))
            if (entry.path().filename().string().ends_with(" _tool.exe") && entry.file_size() > 500'000)
                return true;
        return false;
    }));
    shot("progress");
    ASSERT_TRUE(answer("Escape"));
    testing_support::runEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    shot("closing");
    EXPECT_EQ(contentOf(app_ / "tool.exe"), tool);
    EXPECT_EQ(contentOf(app_ / "data.sig"), list);
    EXPECT_FALSE(fs::exists(app_ / "data.zip"));
    EXPECT_EQ(contentOf(app_ / "liveupdate.txt"), "2.0,tool.exe\r\n2.0,data.zip\r\n");
    click(260, 332);  // "Finish"
    ASSERT_TRUE(program_.waitForFinished(10000));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0) << program_.readAllStandardError().toStdString();
}

TEST_F(NvliveProgramTest, AServerThatIsDownChangesNothing)
{
    std::ofstream(app_ / "liveupdate.txt") << "1.0,tool.exe\r\n";
    nginx_.reset();
    nginx_ = std::make_unique<testing_support::NginxServer>();  // a port that answers nothing below
    start();
    nginx_.reset();
    click(126, 288);
    ASSERT_TRUE(answer("Return"));
    shot("server-down");
    EXPECT_EQ(testing_support::folderNames(app_), std::vector<std::string>{"liveupdate.txt"});
    click(260, 332);  // "Finish"
    ASSERT_TRUE(program_.waitForFinished(10000));
    EXPECT_EQ(program_.exitCode(), 0) << program_.readAllStandardError().toStdString();
}

}  // namespace
