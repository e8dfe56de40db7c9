/*
 * A modal dialog that asks whether an existing file is overwritten, resumed or cancelled; ask runs
 * it and returns the choice the button handlers stored in answer_.
 */
#include "nvlive/windows/file_exists_dialog.h"

#include "controls/window_colours.h"
#include "ui_file_exists_dialog.h"

namespace nvlive {

FileExistsDialog::FileExistsDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::FileExistsDialog>())
{
    ui_->setupUi(this);
    controls::ownColours(*this);
    setModal(true);
    connect(ui_->cmdOverwrite, &QPushButton::clicked, this, [this] { answer(ExistChoice::Overwrite); });
    connect(ui_->cmdResume, &QPushButton::clicked, this, [this] { answer(ExistChoice::Resume); });
    connect(ui_->cmdCancel, &QPushButton::clicked, this, [this] { answer(ExistChoice::Cancel); });
}

FileExistsDialog::~FileExistsDialog() = default;

ExistChoice FileExistsDialog::ask()
{
    // Closing the dialog by its frame counts as Cancel.
    answer_ = ExistChoice::Cancel;
    // The result of exec is ignored. Escape or the frame's close button rejects the dialog without
    // touching answer_, which leaves the Cancel set just before.
    exec();
    return answer_;
}

void FileExistsDialog::answer(ExistChoice choice)
{
    answer_ = choice;
    hide();
    // Every button accepts the dialog, so the result code never tells the choices apart.
    done(QDialog::Accepted);
}

}  // namespace nvlive
