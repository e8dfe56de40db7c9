// norvaneantimalware.exe: the desktop scanner. One instance per user and
// application folder; a second start brings the running window forward and
// ends with status 0. The only argument is the silent-start mark "s". The
// Exit action, and SIGTERM at the end of the session, end the process at
// once.

#include "platform/files.h"
#include "platform/session.h"
#include "scanner/app/failure_report.h"
#include "scanner/app/instance_start.h"
#include "scanner/app/product_callouts.h"
#include "scanner/app/session_end.h"
#include "scanner/app/shown_report.h"
#include "scanner/app/single_instance.h"
#include "scanner/datafiles/list_cache.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/startup/startup_sequence.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/scan_controller.h"
#include "scanner/windows/splash_startup.h"

#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// How long a second start waits for a first one that is still loading.
constexpr int kRunningWaitMs = 20000;

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("norvaneantimalware");
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(QString::fromStdString(platform::applicationFolder()));
    if (const auto status = claimOrBringForward(instance, kRunningWaitMs))
        return *status;

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    bool silent = startup::isSilentStart(arguments.join(' ').toStdString());

    ShownReport shownReport(&app);

    startup::ScannerState state;
    state.listCache = datafiles::ListCache::forUser();
    state.session = platform::systemSession();
    const SplashStartup* starting = nullptr;
    ProductCallouts callouts([&starting] { return starting != nullptr ? starting->mainWindow() : nullptr; });
    SplashStartup start(state, callouts);
    starting = &start;
    if (start.run(silent) != startup::StartResult::Running)
        return 1;
    if (!instance.listen()) {
        reportFailure("norvaneantimalware.exe", "The scanner cannot take folders to scan: " + instance.failure());
        instance.release();
        return 1;
    }
    // The Exit action ends the process at once, from wherever it ran: a scan
    // it interrupts is dropped, not unwound (the scan has noted that it is
    // to store nothing). Every write to the registry store is already
    // committed; the lock goes first so that a new start is not refused.
    QObject::connect(start.mainWindow(), &MainWindow::exitRequested, &app, [&instance] {
        instance.release();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    SessionEnd sessionEnd;
    QObject::connect(&sessionEnd, &SessionEnd::ending, start.mainWindow(), &MainWindow::exitAction);
    // A folder handed over by norvaneserv.exe (the instance listens only
    // now that the window exists) is scanned from the event loop, not from
    // inside the socket's handler.
    auto scanFolder = [window = start.mainWindow()](const QString& folder) {
        QTimer::singleShot(0, window, [window, folder] { window->scans().txtstart()->setText(folder); });
    };
    QObject::connect(&instance, &SingleInstance::folderReceived, &app, scanFolder);
    QObject::connect(&instance, &SingleInstance::showRequested, start.mainWindow(), &MainWindow::restoreWindow);
    return QApplication::exec();
}
