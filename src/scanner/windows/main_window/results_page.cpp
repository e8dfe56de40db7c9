#include "scanner/windows/main_window/results_page.h"

#include "ui_results_page.h"

namespace page {

ResultsPage::ResultsPage(QWidget* parent) : QGroupBox(parent), ui_(std::make_unique<Ui::ResultsPage>())
{
    ui_->setupUi(this);
    // Room for a whole program name beside its tick box and status picture.
    ui_->view3->setColumnWidth(0, 200);
    ui_->view3->setColumnWidth(1, 240);
}

ResultsPage::~ResultsPage() = default;

void ResultsPage::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    // The page shows a new scan's findings: earlier clicks are old news.
    ui_->lblResultsStatus->clear();
}

}  // namespace page
