// nvlive.exe: the LiveUpdate program. Started by the scanner (or by hand)
// from the application folder, without arguments; it reads no command line.
// It fetches the vendor's catalogue of tools, offers what is newer than the
// installed ones, downloads and installs the ticked ones, and checks for a
// new product version.

#include "nvlive/windows/live_update_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("nvlive");
    // Ending the program is the window's decision (Cancel, Finish, the
    // close pictures, the product check); message boxes shown after the
    // window went must not end it early.
    QApplication::setQuitOnLastWindowClosed(false);
    nvlive::LiveUpdateWindow window;
    QObject::connect(&window, &nvlive::LiveUpdateWindow::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return QApplication::exec();
}
