#pragma once
// Every message box of the programs goes through here, so that tests can
// answer a box before it opens: with answers queued (or under test, where an
// unanswered box takes its default button), nothing modal is shown and the
// box is recorded instead.

#include <QMessageBox>
#include <QString>

#include <memory>
#include <vector>

namespace controls {

struct MessageRequest {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Captions that replace "Yes" and "No" when they are not empty.
    QString yesText = {};
    QString noText = {};
};

// Shows the box modally and returns the button the user chose.
QMessageBox::StandardButton showMessageBox(QWidget* parent, const MessageRequest& request);
// The box showMessageBox shows, not yet shown.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const MessageRequest& request);

// Test hooks.
class MessageBoxHook {
public:
    // From now on no box is shown: each takes the next queued answer, or its
    // default button (Ok when it has none) when none is queued.
    static void enableForTests();
    static void queueAnswer(QMessageBox::StandardButton answer);
    // The boxes asked for since the last call, oldest first.
    static std::vector<MessageRequest> takeShown();
};

}  // namespace controls
