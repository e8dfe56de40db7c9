#pragma once
// The common dialogs (choose a folder, choose a file to open) behind one
// small wrapper, with the same test hook as the message boxes: a test
// queues the answer and no dialog opens.

#include <QString>

class QWidget;

namespace controls {

// The chosen folder; empty when the user cancelled.
QString chooseFolder(QWidget* parent, const QString& title, const QString& startFolder);
// The chosen file; empty when the user cancelled.
QString chooseOpenFile(QWidget* parent, const QString& title, const QString& startFolder, const QString& filter);

class CommonDialogHook {
public:
    // From now on no dialog opens: each takes the next queued answer, or
    // the empty answer of a cancelled dialog.
    static void enableForTests();
    static void queueAnswer(const QString& answer);
};

}  // namespace controls
