#include "scanner/windows/form6/frame5.h"

#include "platform/files.h"

#include "ui_frame5.h"

namespace page {

Frame5::Frame5(QWidget* parent)
    : QFrame(parent), ui_(std::make_unique<Ui::Frame5>()), store_(platform::applicationFolder())
{
    ui_->setupUi(this);
    list_ = std::make_unique<RecordList>(*ui_->view4, true, [this](bool enabled) {
        ui_->Command21->setEnabled(enabled);
        ui_->Command20->setEnabled(enabled);
    });
    page_ = std::make_unique<response::QuarantinePage>(*list_, store_);
    connect(ui_->Command21, &QPushButton::clicked, this, &Frame5::Command21_Click);
    connect(ui_->Command20, &QPushButton::clicked, this, &Frame5::Command20_Click);
}

Frame5::~Frame5() = default;

void Frame5::Command21_Click()
{
    page_->Command21_Click();
}

void Frame5::Command20_Click()
{
    page_->Command20_Click();
}

void Frame5::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    page_->show();
}

}  // namespace page
