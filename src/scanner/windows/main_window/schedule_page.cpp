#include "scanner/windows/main_window/schedule_page.h"

#include "ui_schedule_page.h"

namespace page {

SchedulePage::SchedulePage(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::SchedulePage>())
{
    ui_->setupUi(this);
}

SchedulePage::~SchedulePage() = default;

}  // namespace page
