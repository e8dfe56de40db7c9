#include "scanner/windows/form6/frame2.h"

#include "ui_frame2.h"

namespace page {

Frame2::Frame2(QWidget* parent) : QGroupBox(parent), ui_(std::make_unique<Ui::Frame2>())
{
    ui_->setupUi(this);
}

Frame2::~Frame2() = default;

}  // namespace page
