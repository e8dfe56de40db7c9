#pragma once
// How the scanner and norvaneserv.exe say why they cannot do what they were
// started for: a line on standard error and, when the program has windows
// (it was started from the desktop, where nobody reads standard error), the
// same text in a message box.

#include <QString>

// program: the file name that starts the line on standard error.
void reportFailure(const QString& program, const QString& message);
