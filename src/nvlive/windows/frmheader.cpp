/*
 * A separate top-level window, even when given a parent, that shows one plain text box. The text
 * can be replaced, appended to or read back as bytes, and the Close button only hides the window.
 */
#include "nvlive/windows/frmheader.h"

#include "controls/text_conversion.h"
#include "ui_frmheader.h"

#include <QScrollBar>

namespace nvlive {

frmHeader::frmHeader(QWidget* parent) : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::frmHeader>())
{
    ui_->setupUi(this);
    connect(ui_->cmdClose, &QPushButton::clicked, this, &QWidget::hide);
}

frmHeader::~frmHeader() = default;

void frmHeader::setText(const std::string& text)
{
    ui_->txtHeader->setPlainText(controls::toQString(text));
}

void frmHeader::appendText(const std::string& text)
{
    // Appended as typed at the end: the log's own line breaks stay as sent.
    QTextCursor cursor = ui_->txtHeader->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(controls::toQString(text));
    // After appending, the view scrolls to its last line so the newest text is visible.
    ui_->txtHeader->verticalScrollBar()->setValue(ui_->txtHeader->verticalScrollBar()->maximum());
}

std::string frmHeader::text() const
{
    return controls::toBytes(ui_->txtHeader->toPlainText());
}

}  // namespace nvlive
