/*
 * Builds the quarantine page. A RecordList with tick boxes over view4 is the view of the response
 * layer's QuarantinePage, which works on the store in the application folder. The two buttons hand
 * their clicks to its restore and delete of the ticked rows.
 */
#include "scanner/windows/main_window/quarantine_page.h"

#include "platform/files.h"

#include "ui_quarantine_page.h"

namespace page {

QuarantinePage::QuarantinePage(QWidget* parent)
    : QFrame(parent), ui_(std::make_unique<Ui::QuarantinePage>()), store_(platform::applicationFolder())
{
    ui_->setupUi(this);
    list_ = std::make_unique<RecordList>(*ui_->view4, true, *ui_->lblQuarantineStatus, [this](bool enabled) {
        ui_->Command21->setEnabled(enabled);
        ui_->Command20->setEnabled(enabled);
    });
    page_ = std::make_unique<response::QuarantinePage>(*list_, store_);
    connect(ui_->Command21, &QPushButton::clicked, this, &QuarantinePage::Command21_Click);
    connect(ui_->Command20, &QPushButton::clicked, this, &QuarantinePage::Command20_Click);
}

QuarantinePage::~QuarantinePage() = default;

void QuarantinePage::Command21_Click()
{
    page_->restoreTicked();
}

void QuarantinePage::Command20_Click()
{
    page_->deleteTicked();
}

void QuarantinePage::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // A new visit: what an earlier visit's clicks did is old news.
    ui_->lblQuarantineStatus->clear();
    // This reload runs on every showing, after the previous visit's status line has been cleared.
    page_->show();
}

}  // namespace page
