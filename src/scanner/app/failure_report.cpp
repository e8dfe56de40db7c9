/*
 * Writes the failure to standard error, then shows the same text in a critical message box, but
 * only when the running application has windows.
 */
#include "scanner/app/failure_report.h"

#include "controls/message_box.h"

#include <QApplication>

#include <iostream>

void reportFailure(const QString& program, const QString& message)
{
    std::cerr << program.toStdString() << ": " << message.toStdString() << std::endl;
    // A QCoreApplication without windows, or no application at all, gets only the line on standard
    // error.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    controls::MessageRequest request;
    request.icon = QMessageBox::Critical;
    request.title = "Norvane Anti Malware";
    request.text = message;
    controls::showMessageBox(nullptr, request);
}
