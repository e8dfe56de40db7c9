// The scanner program as a process: one instance per user and application
// folder, a second start bringing the running window forward, a folder
// handed to the running instance over its local socket, and the end of the
// session in the middle of a scan.

#include "platform/files.h"
#include "scanner/app/single_instance.h"
#include "scanner/shell/settings.h"
#include "support/delivered_app_folder.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/vendor_server.h"
#include "support/window_test_main.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <algorithm>
#include <future>

using testing_support::DeliveredAppFolder;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;
using testing_support::TempRegistry;
using testing_support::VendorServer;

namespace {

QString programPath()
{
    return QString::fromLocal8Bit(qgetenv("NORVANE_APP_BIN")) + "/norvaneantimalware.exe";
}

QString instanceKey()
{
    return QString::fromStdString(platform::applicationFolder());
}

// Waits until the running scanner answers on its socket, its window up.
bool waitUntilUp(const QProcess& program)
{
    SingleInstance probe(instanceKey());
    QDeadlineTimer deadline(30000);
    while (!probe.answers()) {
        if (deadline.hasExpired() || program.state() != QProcess::Running)
            return false;
        QTest::qWait(100);
    }
    return true;
}

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void oneInstancePerKey()
    {
        SingleInstance first("C:\\one");
        SingleInstance second("C:\\one");
        SingleInstance other("C:\\two");
        QCOMPARE(first.claim(), SingleInstance::Claim::Claimed);
        QCOMPARE(second.claim(), SingleInstance::Claim::Running);
        QCOMPARE(other.claim(), SingleInstance::Claim::Claimed);
    }

    void runningInstanceReceivesFolders()
    {
        SingleInstance running("C:\\messages");
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        SingleInstance early("C:\\messages");
        // Nobody listens before the window is up.
        QCOMPARE(early.send(instance::MessageKind::ScanFolder, QString("D:\\too early")).delivery,
                 instance::Delivery::NoAnswer);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::folderReceived);
        SingleInstance later("C:\\messages");
        auto sent = std::async(std::launch::async, [&] {
            return later.send(instance::MessageKind::ScanFolder, QString("D:\\folder to scan"));
        });
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.front().front().toString(), QString("D:\\folder to scan"));
        QCOMPARE(sent.get().delivery, instance::Delivery::Delivered);
    }

    void secondStartLeavesTheFirstRunning()
    {
        TempRegistry registry;
        DeliveredAppFolder app;
        QProcess first;
        first.start(programPath(), {});
        QVERIFY(first.waitForStarted());
        // The first instance's window is up once its socket answers.
        QVERIFY2(waitUntilUp(first), first.readAllStandardError().constData());

        QProcess second;
        second.start(programPath(), {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        QVERIFY(first.waitForFinished(5000));
    }

    // A second start asks the running instance (here the test) for its
    // window and ends with status 0 once it was answered.
    void secondStartAsksTheRunningInstanceForItsWindow()
    {
        TempRegistry registry;
        DeliveredAppFolder app;
        SingleInstance running(instanceKey());
        QCOMPARE(running.claim(), SingleInstance::Claim::Claimed);
        QVERIFY(running.listen());
        QSignalSpy shown(&running, &SingleInstance::showRequested);
        QProcess second;
        second.start(programPath(), {});
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 30000);
        if (second.state() != QProcess::NotRunning)
            QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    // The end of the session runs the Exit action; in the middle of a scan
    // the program ends at once, stores nothing of the scan and leaves no
    // lock behind.
    void sessionEndDuringAScanEndsAtOnceAndStoresNothing()
    {
        TempRegistry registry;
        DeliveredAppFolder app;
        TempFolder folder;
        folder.write("Data/unknown.exe", "a file no list knows");
        // Z: is the root of the default drive table.
        const QString data = "Z:" + QString::fromStdString((folder.path() / "Data").string()).replace('/', '\\');
        VendorServer vendor;
        vendor.holdLookupAnswers();  // the scan waits on its lookup until the test lets it go
        ScopedEnvironment host("NORVANE_VENDOR_HOST", vendor.host());
        QVERIFY(shell::writeSetting(shell::Setting::Threats, "4"));

        QProcess scanner;
        scanner.start(programPath(), {});
        QVERIFY(scanner.waitForStarted());
        QVERIFY2(waitUntilUp(scanner), scanner.readAllStandardError().constData());
        SingleInstance sender(instanceKey());
        QCOMPARE(sender.send(instance::MessageKind::ScanFolder, data).delivery, instance::Delivery::Delivered);
        auto lookupAsked = [&] {
            auto requests = vendor.requests();
            return std::any_of(requests.begin(), requests.end(),
                               [](const auto& request) { return request.target.starts_with("/prox.asp"); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(lookupAsked(), 30000);

        scanner.terminate();
        // Generous: the bound only keeps a failing run from hanging.
        const bool ended = scanner.waitForFinished(20000);
        vendor.release();
        if (!ended) {
            scanner.kill();
            scanner.waitForFinished(5000);
        }
        QVERIFY2(ended, "the scanner went on after the Exit action");
        QCOMPARE(scanner.exitStatus(), QProcess::NormalExit);
        QCOMPARE(scanner.exitCode(), 0);
        QCOMPARE(shell::readSetting(shell::Setting::LastScan), std::string());
        QCOMPARE(shell::readSetting(shell::Setting::Threats), std::string("4"));
        QVERIFY(!QFile::exists(SingleInstance(instanceKey()).lockPath()));
    }
};

NORVANE_WINDOW_TEST_MAIN(ProgramTest)
#include "program_test.moc"
