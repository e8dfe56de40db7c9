#include "scanner/windows/form6/frame2.h"

#include "ui_frame2.h"

namespace page {

Frame2::Frame2(QWidget* parent) : QGroupBox(parent), ui_(std::make_unique<Ui::Frame2>())
{
    ui_->setupUi(this);
    // Room for a whole program name beside its tick box and status picture.
    ui_->view3->setColumnWidth(0, 200);
}

Frame2::~Frame2() = default;

}  // namespace page
