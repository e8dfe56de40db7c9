#pragma once
// Frame8, a page of the main window: the recent scan history page. The
// list is loaded from the history file every time the page is shown.

#include "scanner/response/store_pages.h"
#include "scanner/windows/form6/record_list.h"

#include <QFrame>

#include <memory>

namespace Ui {
class Frame8;
}

namespace page {

class Frame8 : public QFrame {
    Q_OBJECT

public:
    explicit Frame8(QWidget* parent = nullptr);
    ~Frame8() override;

    void chameleonButton3_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::Frame8> ui_;
    std::unique_ptr<RecordList> list_;
    std::unique_ptr<response::HistoryPage> page_;
};

}  // namespace page
