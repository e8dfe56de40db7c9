// The scanner program as a process: one instance per user and application
// folder, a second start ending at once with status 0, and a text handed
// to the running instance over its local socket.

#include "platform/files.h"
#include "scanner/app/single_instance.h"
#include "support/delivered_app_folder.h"
#include "support/temp_registry.h"
#include "support/window_test_main.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>

using testing_support::DeliveredAppFolder;
using testing_support::TempRegistry;

namespace {

QString programPath()
{
    return QString::fromLocal8Bit(qgetenv("NORVANE_APP_BIN")) + "/norvaneantimalware.exe";
}

QString instanceKey()
{
    return QString::fromStdString(platform::applicationFolder());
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
        QVERIFY(first.claim());
        QVERIFY(!second.claim());
        QVERIFY(other.claim());
    }

    void runningInstanceReceivesTexts()
    {
        SingleInstance running("C:\\messages");
        QVERIFY(running.claim());
        QSignalSpy received(&running, &SingleInstance::messageReceived);
        SingleInstance later("C:\\messages");
        QVERIFY(later.sendToRunning("D:\\folder to scan"));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.front().front().toString(), QString("D:\\folder to scan"));
    }

    void secondStartEndsSilently()
    {
        TempRegistry registry;
        DeliveredAppFolder app;
        QProcess first;
        first.start(programPath(), {});
        QVERIFY(first.waitForStarted());
        // The first instance is up once its socket answers.
        SingleInstance probe(instanceKey());
        QDeadlineTimer deadline(30000);
        while (!probe.sendToRunning("") && !deadline.hasExpired())
            QTest::qWait(100);
        QVERIFY2(first.state() == QProcess::Running, first.readAllStandardError().constData());

        QProcess second;
        second.start(programPath(), {});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        QVERIFY(first.waitForFinished(5000));
    }
};

NORVANE_WINDOW_TEST_MAIN(ProgramTest)
#include "program_test.moc"
