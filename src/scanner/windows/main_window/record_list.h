#pragma once
// A list view of the main window (view3, view4, view5) as the threat
// response logic sees it: rows of name, date or path columns with a tick
// box in the first column.

#include "scanner/response/results_actions.h"
#include "scanner/response/store_pages.h"

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace page {

// view4 and view5: three columns, name, date and path. A row's note (what
// became of the file when its action failed) is its tool tip.
//
// A file may hold a hundred thousand records; making all their rows in one
// go would hold the window still for seconds. The first slice of rows shows
// at once, and the rest follow one slice per turn of the event loop, so
// clicks, timers and painting run between them. A row still waiting is not
// ticked.
class RecordList : public response::QuarantinePageView {
public:
    static constexpr std::size_t kRowsPerSlice = 256;

    // status: the page's status line; setActionsEnabled: the page's buttons
    // that act on ticked rows.
    RecordList(QTreeWidget& tree, bool tickBoxes, QLabel& status, std::function<void(bool)> setActionsEnabled = {});

    void clearRows() override;
    void addRow(std::string_view name, std::string_view date, std::string_view path, std::string_view note) override;
    bool isTicked(std::size_t row) const override;
    void setActionsEnabled(bool enabled) override;
    void showWarning(std::string_view text) override;
    bool confirm(response::Question question) override;
    void showDone(response::ActionDone done, std::size_t count) override;
    bool askKeepBoth(const response::RestoreQuestion& question) override;

private:
    struct Row {
        std::string name, date, path, note;
    };
    QTreeWidgetItem* makeItem(const Row& row) const;
    void addSlice();

    QTreeWidget& tree_;
    QLabel& status_;
    bool tickBoxes_;
    std::function<void(bool)> setActionsEnabled_;
    std::vector<Row> waiting_;  // rows not yet in the tree, from nextWaiting_ on
    std::size_t nextWaiting_ = 0;
    QTimer filler_;
};

// Ticks of any tree whose rows carry a tick box in their first column.
bool isRowTicked(const QTreeWidget& tree, std::size_t row);
void setRowTicked(QTreeWidget& tree, std::size_t row, bool ticked);

}  // namespace page
