#include "scanner/windows/form6/frame8.h"

#include "ui_frame8.h"

namespace page {

Frame8::Frame8(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::Frame8>())
{
    ui_->setupUi(this);
    list_ = std::make_unique<RecordList>(*ui_->view5, false);
    page_ = std::make_unique<response::HistoryPage>(*list_);
    connect(ui_->chameleonButton3, &QPushButton::clicked, this, &Frame8::chameleonButton3_Click);
}

Frame8::~Frame8() = default;

void Frame8::chameleonButton3_Click()
{
    page_->chameleonButton3_Click();
}

void Frame8::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    page_->show();
}

}  // namespace page
