#pragma once
// The "file exists" dialog of the downloader: overwrite, resume or cancel.
// Each button hides the dialog and leaves its answer in eResumeFile.

#include "nvlive/download_view.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FileExistsDialog;
}

namespace nvlive {

class FileExistsDialog : public QDialog {
    Q_OBJECT

public:
    explicit FileExistsDialog(QWidget* parent = nullptr);
    ~FileExistsDialog() override;

    // Shows the dialog modally and returns the answer.
    ExistChoice ask();
    ExistChoice eResumeFile() const { return answer_; }

private:
    void answer(ExistChoice choice);

    std::unique_ptr<Ui::FileExistsDialog> ui_;
    ExistChoice answer_ = ExistChoice::Cancel;
};

}  // namespace nvlive
