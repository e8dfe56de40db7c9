/*
 * Builds the running-scan page from its designer form and nothing else.
 */
#include "scanner/windows/form6/frame1.h"

#include "ui_frame1.h"

namespace page {

Frame1::Frame1(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::Frame1>())
{
    ui_->setupUi(this);
}

Frame1::~Frame1() = default;

}  // namespace page
