// nvlive.exe: the LiveUpdate program. Started by the scanner (or by hand)
// from the application folder, without arguments; it reads no command line.
// It fetches the vendor's catalogue of tools, offers what is newer than the
// installed ones, downloads and installs the ticked ones, and checks for a
// new product version.

#include "controls/message_box.h"
#include "nvlive/windows/live_update_window.h"
#include "platform/user_application_folder.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("nvlive");
    // Ending the program is the window's decision (Cancel, Finish, the
    // close pictures, the product check); message boxes shown after the
    // window went must not end it early.
    QApplication::setQuitOnLastWindowClosed(false);
    // Installed system-wide, a user whose own application folder cannot be
    // made would have every update refused: said before anything is fetched.
    if (const auto failure = platform::applicationFolderFailure())
        controls::showMessageBox(nullptr,
                                 {QMessageBox::Warning, "LiveUpdate",
                                  QString::fromStdString(failure->text() + " Updates cannot be installed.")});
    nvlive::LiveUpdateWindow window;
    QObject::connect(&window, &nvlive::LiveUpdateWindow::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return QApplication::exec();
}
