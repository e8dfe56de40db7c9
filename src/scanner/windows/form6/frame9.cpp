/*
 * Builds the scheduled scan page from its designer form; it adds no behaviour of its own.
 */
#include "scanner/windows/form6/frame9.h"

#include "ui_frame9.h"

namespace page {

Frame9::Frame9(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::Frame9>())
{
    ui_->setupUi(this);
}

Frame9::~Frame9() = default;

}  // namespace page
