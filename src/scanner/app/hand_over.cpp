/*
 * Hands one folder to a running scanner and, when no scanner answers, starts the scanner from the
 * application folder and keeps sending until a deadline passes. handOver checks the arguments,
 * turns the folder into an existing Windows path and sends it as a ScanFolder message through
 * SingleInstance. statusOf turns each delivery outcome into the exit status and reports any
 * failure through reportFailure. Status 0 means the folder was delivered; 2 means a usage error, a
 * missing folder or a refused folder; 1 means any other failure.
 */
#include "scanner/app/hand_over.h"

#include "platform/files.h"
#include "scanner/app/failure_report.h"
#include "scanner/app/single_instance.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <iostream>
#include <optional>

namespace fs = std::filesystem;

namespace {

// The pause between sends while the started scanner gets ready to answer: a startWaitMs of 1000
// gives about ten retries.
constexpr int kHandOverRetryMs = 100;
const QString kHandOverProgram = "norvaneserv.exe";
const char* const kUsage = "usage: norvaneserv.exe FOLDER\n"
                           "       norvaneserv.exe -- FOLDER\n"
                           "Hands FOLDER (a path, or a Windows path such as C:\\Data) to the running\n"
                           "Norvane Anti Malware scanner, which scans it; starts the scanner when none runs.\n"
                           "After \"--\", FOLDER is a folder whatever its name (\"--help\", \"-x\").\n";

// The folder as a Windows path; nullopt when no such folder exists.
std::optional<std::string> windowsFolder(const std::string& given)
{
    std::string folder = given;
    // A Windows path is kept as given; a POSIX path, relative ones through the current working
    // folder, is made absolute and converted.
    if (!platform::isWindowsPath(given)) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(given, ec);
        if (ec)
            return std::nullopt;
        folder = platform::toWindowsPath(absolute);
    }
    // Both kinds of input meet the same existence check on their Windows form.
    if (!platform::DirectoryExists(folder))
        return std::nullopt;
    return folder;
}

// The status for an answer other than NoAnswer, after reporting a failure.
int statusOf(const instance::SendOutcome& sent)
{
    switch (sent.delivery) {
    case instance::Delivery::Delivered:
        return 0;
    case instance::Delivery::Refused:
        reportFailure(kHandOverProgram, "The scanner refused the folder: " + sent.reason);
        return 2;
    case instance::Delivery::ForeignOwner:
        reportFailure(kHandOverProgram, "The scanner cannot be reached safely: " + sent.reason);
        return 1;
    case instance::Delivery::NoAnswer:
        break;
    }
    // NoAnswer leaves the switch and reaches this line, so handOver can pass on the last outcome
    // once its wait has ended.
    reportFailure(kHandOverProgram, "The scanner did not answer: " + sent.reason);
    return 1;
}

}  // namespace

int handOver(const std::vector<std::string>& arguments, int startWaitMs)
{
    // The program has no options but help; "--" ends them, so that a
    // folder named "--help" can be scanned too.
    const bool optionsEnded = !arguments.empty() && arguments.front() == "--";
    if (!optionsEnded && arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    // Only one argument, or two when the first is "--", is accepted: "a b", a lone "--" and "-- a
    // b" are usage errors with status 2.
    if (arguments.size() != (optionsEnded ? 2u : 1u)) {
        std::cerr << kUsage;
        reportFailure(kHandOverProgram, "Give one folder to scan.");
        return 2;
    }
    // back() is the folder whether or not "--" came first.
    const std::string& given = arguments.back();
    const auto folder = windowsFolder(given);
    if (!folder) {
        reportFailure(kHandOverProgram, "no such folder: " + QString::fromStdString(given));
        return 2;
    }

    const std::string appFolder = platform::applicationFolder();
    SingleInstance scanner(QString::fromStdString(appFolder));
    const QByteArray payload = QByteArray::fromStdString(*folder);
    // A scanner that is already running takes the folder here, and nothing is started.
    instance::SendOutcome sent = scanner.send(instance::MessageKind::ScanFolder, payload);
    if (sent.delivery != instance::Delivery::NoAnswer)
        return statusOf(sent);

    // A scanner program that cannot be resolved and one that fails to start both give status 1.
    const auto program = platform::resolvePath(appFolder + "\\norvaneantimalware.exe");
    if (!program || !QProcess::startDetached(QString::fromStdString(program->native()), {})) {
        reportFailure(kHandOverProgram, "cannot start the scanner in " + QString::fromStdString(appFolder));
        return 1;
    }
    // The detached scanner needs time before it answers, so the send repeats until startWaitMs
    // runs out; any answer other than NoAnswer ends the wait at once.
    for (QDeadlineTimer deadline(startWaitMs); !deadline.hasExpired(); QThread::msleep(kHandOverRetryMs)) {
        sent = scanner.send(instance::MessageKind::ScanFolder, payload);
        if (sent.delivery != instance::Delivery::NoAnswer)
            return statusOf(sent);
    }
    // Here the last outcome is NoAnswer, also when a startWaitMs of zero allowed no retry, so
    // statusOf reports that the scanner did not answer and returns 1.
    return statusOf(sent);
}
