/*
 * Asks the same three-way question in a modal dialog without the page colours. Each button stores
 * its choice in answer_ and closes the dialog, and ask returns that choice after exec.
 */
#include "nvlive/windows/frmexist.h"

#include "ui_frmexist.h"

namespace nvlive {

frmExist::frmExist(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::frmExist>())
{
    ui_->setupUi(this);
    setModal(true);
    connect(ui_->cmdOverwrite, &QPushButton::clicked, this, [this] { answer(ExistChoice::Overwrite); });
    connect(ui_->cmdResume, &QPushButton::clicked, this, [this] { answer(ExistChoice::Resume); });
    connect(ui_->cmdCancel, &QPushButton::clicked, this, [this] { answer(ExistChoice::Cancel); });
}

frmExist::~frmExist() = default;

ExistChoice frmExist::ask()
{
    // Closing the dialog by its frame counts as Cancel.
    answer_ = ExistChoice::Cancel;
    // Blocks in a local event loop until a button or the frame closes the dialog.
    exec();
    return answer_;
}

void frmExist::answer(ExistChoice choice)
{
    answer_ = choice;
    hide();
    done(QDialog::Accepted);
}

}  // namespace nvlive
