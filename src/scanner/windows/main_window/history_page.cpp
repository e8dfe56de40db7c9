/*
 * Builds the history page: it wraps the history list view in a RecordList, drives it through
 * response::HistoryPage, and reloads it every time the page is shown.
 */
#include "scanner/windows/main_window/history_page.h"

#include "ui_history_page.h"

namespace page {

HistoryPage::HistoryPage(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::HistoryPage>())
{
    ui_->setupUi(this);
    // list_ is built before page_ because page_ keeps a reference to it. It is declared earlier,
    // so it is destroyed later, which keeps that reference valid for page_'s whole life.
    list_ = std::make_unique<RecordList>(*ui_->view5, false, *ui_->lblHistoryStatus);
    page_ = std::make_unique<response::HistoryPage>(*list_);
    connect(ui_->chameleonButton3, &QPushButton::clicked, this, &HistoryPage::chameleonButton3_Click);
}

HistoryPage::~HistoryPage() = default;

void HistoryPage::chameleonButton3_Click()
{
    page_->clearScanHistory();
}

void HistoryPage::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // The status line from a previous visit is cleared before the list is loaded again.
    ui_->lblHistoryStatus->clear();
    page_->show();
}

}  // namespace page
