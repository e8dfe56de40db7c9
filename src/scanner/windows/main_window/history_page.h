#pragma once
// Frame8, a page of the main window: the recent scan history page. The
// list is loaded from the history file every time the page is shown.

#include "scanner/response/store_pages.h"
#include "scanner/windows/main_window/record_list.h"

#include <QFrame>

#include <memory>

namespace Ui {
class HistoryPage;
}

namespace page {

class HistoryPage : public QFrame {
    Q_OBJECT

public:
    explicit HistoryPage(QWidget* parent = nullptr);
    ~HistoryPage() override;

    void chameleonButton3_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::HistoryPage> ui_;
    std::unique_ptr<RecordList> list_;
    std::unique_ptr<response::HistoryPage> page_;
};

}  // namespace page
