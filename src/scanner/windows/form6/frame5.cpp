/*
 * Builds the quarantine page from its designer form; it adds no behaviour of its own.
 */
#include "scanner/windows/form6/frame5.h"

#include "ui_frame5.h"

namespace page {

Frame5::Frame5(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::Frame5>())
{
    ui_->setupUi(this);
}

Frame5::~Frame5() = default;

}  // namespace page
