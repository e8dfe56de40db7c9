// norvaneserv.exe as a real process: it hands a folder to the running
// scanner, starts the scanner when none runs, and refuses a missing folder.

#include "platform/files.h"
#include "scanner/app/single_instance.h"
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
    QByteArray errors;
};

Run norvaneserv(const QString& folder)
{
    QProcess process;
    process.start(applicationBin() + "/norvaneserv.exe", {folder});
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.status = process.exitCode();
    run.errors = process.readAllStandardError();
    return run;
}

// The identifier of the scanner that holds the single-instance lock; 0 when
// none does.
qint64 runningScanner(const SingleInstance& instance)
{
    const QString lockPath =
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + '/' + instance.name() + ".lock";
    QLockFile lock(lockPath);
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
    void init() { appFolder_ = std::make_unique<ScopedEnvironment>("NORVANE_APP_DIR", applicationBin().toStdString()); }
    void cleanup() { appFolder_.reset(); }

    void aMissingFolderIsRefusedAndNothingStarts()
    {
        const Run run = norvaneserv("/nonexistent/folder");
        QCOMPARE(run.status, 2);
        QVERIFY(run.errors.contains("no such folder: /nonexistent/folder"));
        SingleInstance scanner(QString::fromStdString(platform::applicationFolder()));
        QCOMPARE(runningScanner(scanner), 0);
    }

    void theFolderGoesToTheRunningScanner()
    {
        SingleInstance running(QString::fromStdString(platform::applicationFolder()));
        QVERIFY(running.claim());
        running.listen();
        QSignalSpy received(&running, &SingleInstance::messageReceived);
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
