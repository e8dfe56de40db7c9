// norvaneserv.exe FOLDER: hands a folder to the running scanner of this user
// and application folder, which scans it at once; starts the scanner first
// when none runs. This is how the file manager's "Scan with Norvane Anti
// Malware" reaches the scanner. FOLDER is a POSIX path or a Windows path.
// Exit status: 0 handed over; 1 the scanner could not be reached; 2 a
// wrong call or a folder that does not exist (nothing is started then).

#include "platform/files.h"
#include "scanner/app/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

constexpr int kStartWaitMs = 20000;
constexpr int kRetryMs = 100;

// The folder as a Windows path; nullopt when no such folder exists.
std::optional<std::string> windowsFolder(const std::string& given)
{
    std::string folder = given;
    if (!platform::isWindowsPath(given)) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(given, ec);
        if (ec)
            return std::nullopt;
        folder = platform::toWindowsPath(absolute);
    }
    if (!platform::DirectoryExists(folder))
        return std::nullopt;
    return folder;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: norvaneserv.exe FOLDER\n";
        return 2;
    }
    const auto folder = windowsFolder(argv[1]);
    if (!folder) {
        std::cerr << "norvaneserv.exe: no such folder: " << argv[1] << "\n";
        return 2;
    }

    const std::string appFolder = platform::applicationFolder();
    SingleInstance scanner(QString::fromStdString(appFolder));
    const QString text = QString::fromStdString(*folder);
    if (scanner.sendToRunning(text))
        return 0;

    const auto program = platform::resolvePath(appFolder + "\\norvaneantimalware.exe");
    if (!program || !QProcess::startDetached(QString::fromStdString(program->native()), {})) {
        std::cerr << "norvaneserv.exe: cannot start the scanner in " << appFolder << "\n";
        return 1;
    }
    for (QDeadlineTimer deadline(kStartWaitMs); !deadline.hasExpired(); QThread::msleep(kRetryMs)) {
        if (scanner.sendToRunning(text))
            return 0;
    }
    std::cerr << "norvaneserv.exe: the scanner did not answer\n";
    return 1;
}
