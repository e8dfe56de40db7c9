#pragma once
// Frame5, a page of the main window: the quarantine page: the quarantined
// files, restored or deleted from here. The list is loaded from the index
// every time the page is shown.

#include "scanner/response/quarantine.h"
#include "scanner/response/store_pages.h"
#include "scanner/windows/form6/record_list.h"

#include <QFrame>

#include <memory>

namespace Ui {
class Frame5;
}

namespace page {

class Frame5 : public QFrame {
    Q_OBJECT

public:
    explicit Frame5(QWidget* parent = nullptr);
    ~Frame5() override;

    void Command21_Click();
    void Command20_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::Frame5> ui_;
    response::QuarantineStore store_;
    std::unique_ptr<RecordList> list_;
    std::unique_ptr<response::QuarantinePage> page_;
};

}  // namespace page
