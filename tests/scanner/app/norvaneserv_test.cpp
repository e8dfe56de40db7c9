// norvaneserv.exe as a real process: it hands a folder to the running
// scanner, starts the scanner when none runs, refuses a missing folder and
// prints its usage for --help. Its work in-process: every failure is also
// a message box, for a start from the file manager.

#include "controls/message_box.h"
#include "platform/desktop_integration.h"
#include "platform/files.h"
#include "platform/posix/desktop_entry.h"
#include "scanner/app/hand_over.h"
#include "scanner/app/single_instance.h"
#include "support/desktop_home.h"
#include "support/file_contents.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/window_test_main.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <csignal>

using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

// The delivered application folder, for this process and its children.
QString applicationBin()
{
    return QString::fromLocal8Bit(std::getenv("NORVANE_APP_BIN"));
}

struct Run {
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

// desktop: whether the program finds a desktop for its message boxes; a
// run without one is a run from a terminal, which never opens a box.
Run norvaneserv(const QString& argument, bool desktop = true)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!desktop) {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(name);
    }
    process.setProcessEnvironment(environment);
    process.start(applicationBin() + "/norvaneserv.exe", {argument});
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.status = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// The program and arguments that a file manager starts for a folder,
// from the action written for it.
QStringList actionCommand(const QString& kind, const platform::FolderActionFiles& files,
                          const std::filesystem::path& folder)
{
    std::optional<std::vector<std::string>> words;
    if (kind == "desktop entry" || kind == "service menu") {
        // The Exec line ends in %f, which the file manager makes the folder.
        const std::string text =
            testing_support::contentOf(kind == "desktop entry" ? files.desktopEntry : files.serviceMenu);
        const std::size_t exec = text.find("\nExec=") + 6;
        const std::string line = text.substr(exec, text.find('\n', exec) - exec);
        if (!line.ends_with(" %f"))
            return {};
        words = platform::execArguments(line, {});
        if (words)
            words->push_back(folder.string());
    } else if (kind == "script") {
        words = std::vector<std::string>{files.script.string(), folder.string()};
    } else {
        // Xfce's file manager puts the folder, quoted, in place of %f.
        std::string command = testing_support::contentOf(files.customActions);
        const std::size_t start = command.find("<command>") + 9;
        command = command.substr(start, command.find("</command>") - start);
        std::string quoted = "'";
        for (char c : folder.string())
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command.replace(command.find("%f"), 2, quoted + "'");
        words = platform::shellWords(command);
    }
    QStringList arguments;
    for (const std::string& word : words.value_or(std::vector<std::string>{}))
        arguments << QString::fromStdString(word);
    return arguments;
}

// The identifier of the scanner that holds the single-instance lock; 0 when
// none does.
qint64 runningScanner(const SingleInstance& instance)
{
    QLockFile lock(instance.lockPath());
    qint64 pid = 0;
    QString host, application;
    if (lock.tryLock(0)) {
        lock.unlock();
        return 0;
    }
    return lock.getLockInfo(&pid, &host, &application) ? pid : 0;
}

}  // namespace

class NorvaneservTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        appFolder_ = std::make_unique<ScopedEnvironment>("NORVANE_APP_DIR", applicationBin().toStdString());
        controls::MessageBoxHook::takeShown();
    }
    void cleanup() { appFolder_.reset(); }

    void aMissingFolderIsRefusedAndNothingStarts()
    {
        const Run run = norvaneserv("/nonexistent/folder", false);
        QCOMPARE(run.status, 2);
        QVERIFY(run.errors.contains("no such folder: /nonexistent/folder"));
        SingleInstance scanner(QString::fromStdString(platform::applicationFolder()));
        QCOMPARE(runningScanner(scanner), 0);
    }

    void helpPrintsTheUsageAndStartsNothing_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("--help") << "--help";
        QTest::newRow("-h") << "-h";
    }

    void helpPrintsTheUsageAndStartsNothing()
    {
        QFETCH(QString, argument);
        const Run run = norvaneserv(argument);
        QCOMPARE(run.status, 0);
        QVERIFY2(run.output.startsWith("usage: norvaneserv.exe FOLDER\n"), run.output.constData());
        QVERIFY(run.errors.isEmpty());
        SingleInstance scanner(QString::fromStdString(platform::applicationFolder()));
        QCOMPARE(runningScanner(scanner), 0);
    }

    // Started from the file manager nobody reads standard error: each
    // failure is a message box as well.
    void failuresAreShownInAMessageBox_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing folder") << "missing folder" << 2 << "no such folder: /nonexistent/folder";
        QTest::newRow("no scanner to start") << "no scanner" << 1 << "cannot start the scanner in";
        QTest::newRow("two folders") << "two folders" << 2 << "Give one folder to scan.";
    }

    void failuresAreShownInAMessageBox()
    {
        QFETCH(QString, situation);
        QFETCH(int, status);
        QFETCH(QString, text);
        TempFolder folder;
        // An application folder without the scanner in it.
        ScopedEnvironment emptyApp("NORVANE_APP_DIR", folder.path().string());
        std::vector<std::string> arguments{folder.path().string()};
        if (situation == "missing folder")
            arguments = {"/nonexistent/folder"};
        else if (situation == "two folders")
            arguments.push_back(folder.path().string());
        QCOMPARE(handOver(arguments, 0), status);
        const auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].icon, QMessageBox::Critical);
        QVERIFY2(shown[0].text.contains(text), qPrintable(shown[0].text));
    }

    void theFolderGoesToTheRunningScanner()
    {
        SingleInstance running(QString::fromStdString(platform::applicationFolder()));
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::folderReceived);
        TempFolder temp;
        // A ":" in a POSIX name does not make the path a Windows one.
        const std::filesystem::path folder = temp.path() / "in:box";
        std::filesystem::create_directory(folder);

        QProcess process;
        process.start(applicationBin() + "/norvaneserv.exe", {QString::fromStdString(folder.native())});
        QVERIFY(received.wait(20000));
        // It may have ended while the spy waited: waitForFinished() is false
        // for a process that has already finished.
        if (process.state() != QProcess::NotRunning)
            QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(received.at(0).at(0).toString(), QString::fromStdString(platform::toWindowsPath(folder)));
    }

    // Each file manager's action, as written by the context-menu box, starts
    // norvaneserv.exe with the chosen folder, which reaches the scanner.
    void theFileManagersActionsReachTheRunningScanner_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"desktop entry", "service menu", "script", "custom action"})
            QTest::newRow(kind) << kind;
    }

    void theFileManagersActionsReachTheRunningScanner()
    {
        QFETCH(QString, kind);
        testing_support::DesktopHome home;
        const std::filesystem::path program = applicationBin().toStdString() + "/norvaneserv.exe";
        QVERIFY(!platform::setFolderActions(true, program));
        const auto files = platform::folderActionFiles();
        QVERIFY(files);
        SingleInstance running(QString::fromStdString(platform::applicationFolder()));
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::folderReceived);
        const std::filesystem::path folder = home.root() / "it's a $folder with spaces";
        std::filesystem::create_directory(folder);

        const QStringList command = actionCommand(kind, *files, folder);
        QVERIFY2(!command.isEmpty(), "no command line in the action");
        QProcess process;
        process.start(command.front(), command.mid(1));
        QVERIFY(received.wait(20000));
        if (process.state() != QProcess::NotRunning)
            QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(received.at(0).at(0).toString(), QString::fromStdString(platform::toWindowsPath(folder)));
    }

    // A folder is read before Qt sees the command line, so a name Qt would
    // take for one of its options is a folder; after "--" even "--help" is.
    void aFolderNamedLikeAnOptionReachesTheRunningScanner_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::newRow("-reverse") << QStringList{"-reverse"} << "-reverse";
        QTest::newRow("-platform") << QStringList{"-platform"} << "-platform";
        QTest::newRow("-style=x") << QStringList{"-style=x"} << "-style=x";
        QTest::newRow("-- -platform") << QStringList{"--", "-platform"} << "-platform";
        QTest::newRow("-- --help") << QStringList{"--", "--help"} << "--help";
        QTest::newRow("-- -h") << QStringList{"--", "-h"} << "-h";
        QTest::newRow("-- --") << QStringList{"--", "--"} << "--";
    }

    void aFolderNamedLikeAnOptionReachesTheRunningScanner()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        SingleInstance running(QString::fromStdString(platform::applicationFolder()));
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::folderReceived);
        TempFolder temp;
        std::filesystem::create_directory(temp.path() / folder.toStdString());

        QProcess process;
        process.setWorkingDirectory(QString::fromStdString(temp.path().native()));
        process.start(applicationBin() + "/norvaneserv.exe", arguments);
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 20000);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QVERIFY2(!process.readAllStandardOutput().contains("usage"), "the usage instead of a scan");
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toString(),
                 QString::fromStdString(platform::toWindowsPath(temp.path() / folder.toStdString())));
    }

    // The script of GNOME's file manager hands over every chosen folder by
    // its full path: the file manager lists them in
    // NAUTILUS_SCRIPT_SELECTED_FILE_PATHS and gives bare names as
    // arguments, which other callers may give alone.
    void theFilesScriptHandsOverEveryChosenFolder_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("listed by the file manager") << true;
        QTest::newRow("bare names only") << false;
    }

    void theFilesScriptHandsOverEveryChosenFolder()
    {
        QFETCH(bool, listed);
        testing_support::DesktopHome home;
        QVERIFY(!platform::setFolderActions(true, applicationBin().toStdString() + "/norvaneserv.exe"));
        const auto files = platform::folderActionFiles();
        QVERIFY(files);
        SingleInstance running(QString::fromStdString(platform::applicationFolder()));
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::folderReceived);
        const std::filesystem::path shown = home.root() / "shown";
        const QStringList names{"-reverse", "two words", "--help"};
        QStringList paths;
        for (const QString& name : names) {
            std::filesystem::create_directories(shown / name.toStdString());
            paths << QString::fromStdString((shown / name.toStdString()).string());
        }

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without a desktop a failure ends the run at once, with no box to wait on.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(name);
        if (listed) {
            environment.insert("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", paths.join('\n') + '\n');
            // The bare names would name nothing from here.
            process.setWorkingDirectory(QString::fromStdString(home.root().native()));
        } else {
            environment.remove("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS");
            process.setWorkingDirectory(QString::fromStdString(shown.native()));
        }
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(files->script.native()), names);
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QStringList handed;
        for (const QList<QVariant>& signal : received)
            handed << signal.at(0).toString();
        QStringList expected;
        for (const QString& name : names)
            expected << QString::fromStdString(platform::toWindowsPath(shown / name.toStdString()));
        QCOMPARE(handed, expected);
    }

    void theScannerIsStartedWhenNoneRuns()
    {
        SingleInstance scanner(QString::fromStdString(platform::applicationFolder()));
        QCOMPARE(runningScanner(scanner), 0);
        TempFolder folder;
        const Run run = norvaneserv(QString::fromStdString(folder.path().native()));
        const qint64 pid = runningScanner(scanner);
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);  // the scanner this test had started
        QCOMPARE(run.status, 0);
        QVERIFY(pid > 0);
    }

private:
    std::unique_ptr<ScopedEnvironment> appFolder_;
};

NORVANE_WINDOW_TEST_MAIN(NorvaneservTest)
#include "norvaneserv_test.moc"
