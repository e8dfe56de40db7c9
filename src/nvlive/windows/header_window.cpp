#include "nvlive/windows/header_window.h"

#include "controls/accessible_roles.h"
#include "controls/keyboard.h"
#include "controls/text_conversion.h"
#include "controls/window_colours.h"
#include "ui_header_window.h"

#include <QScrollBar>

namespace nvlive {

HeaderWindow::HeaderWindow(QWidget* parent) : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::HeaderWindow>())
{
    // Before the form is built: building it already tells screen readers about the window.
    controls::setAccessibleRole(*this, QAccessible::Window);
    ui_->setupUi(this);
    controls::ownColours(*this);
    controls::prepareForKeyboard(*this);
    connect(ui_->cmdClose, &QPushButton::clicked, this, &QWidget::hide);
}

HeaderWindow::~HeaderWindow() = default;

void HeaderWindow::setText(const std::string& text)
{
    ui_->txtHeader->setPlainText(controls::toQString(text));
}

void HeaderWindow::appendText(const std::string& text)
{
    // Appended as typed at the end: the log's own line breaks stay as sent.
    QTextCursor cursor = ui_->txtHeader->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(controls::toQString(text));
    ui_->txtHeader->verticalScrollBar()->setValue(ui_->txtHeader->verticalScrollBar()->maximum());
}

std::string HeaderWindow::text() const
{
    return controls::toBytes(ui_->txtHeader->toPlainText());
}

}  // namespace nvlive
