/*
 * Builds the running-scan page's widgets from its form; the scan controller fills them by name.
 */
#include "scanner/windows/main_window/scan_page.h"

#include "ui_scan_page.h"

namespace page {

ScanPage::ScanPage(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::ScanPage>())
{
    ui_->setupUi(this);
}

ScanPage::~ScanPage() = default;

}  // namespace page
