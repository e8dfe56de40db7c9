/*
 * Builds the scan history page from its designer form; it adds no behaviour of its own.
 */
#include "scanner/windows/form6/frame8.h"

#include "ui_frame8.h"

namespace page {

Frame8::Frame8(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::Frame8>())
{
    ui_->setupUi(this);
}

Frame8::~Frame8() = default;

}  // namespace page
