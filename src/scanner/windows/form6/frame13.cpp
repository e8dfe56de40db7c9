/*
 * Builds the custom scan's folder page from its designer form; it adds no behaviour of its own.
 */
#include "scanner/windows/form6/frame13.h"

#include "ui_frame13.h"

namespace page {

// The form object is owned here and its widgets are parented to this frame by setupUi.
Frame13::Frame13(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::Frame13>())
{
    ui_->setupUi(this);
}

Frame13::~Frame13() = default;

}  // namespace page
