#pragma once
// Frame5, a page of the main window: the quarantine page: the quarantined
// files, restored or deleted from here. The list is loaded from the index
// every time the page is shown.

#include "scanner/response/quarantine.h"
#include "scanner/response/store_pages.h"
#include "scanner/windows/main_window/record_list.h"

#include <QFrame>

#include <memory>

namespace Ui {
class QuarantinePage;
}

namespace page {

class QuarantinePage : public QFrame {
    Q_OBJECT

public:
    explicit QuarantinePage(QWidget* parent = nullptr);
    ~QuarantinePage() override;

    void Command21_Click();
    void Command20_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::QuarantinePage> ui_;
    response::QuarantineStore store_;
    std::unique_ptr<RecordList> list_;
    std::unique_ptr<response::QuarantinePage> page_;
};

}  // namespace page
