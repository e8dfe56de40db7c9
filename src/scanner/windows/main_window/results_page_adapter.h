#pragma once
// The results page (view3, Command15, Check1) as the results-page actions
// see it.

#include "scanner/response/results_actions.h"

#include <QString>

class QAbstractButton;
class QLabel;
class QTreeWidget;
class QWidget;

namespace page {

// The "Action taken" column of a result row: what the scan did to the file.
QString outcomeText(engine::ThreatOutcome outcome);

class ResultsPageAdapter : public response::ResultsPageView {
public:
    ResultsPageAdapter(QTreeWidget& view3, QAbstractButton& Command15, QAbstractButton& Check1, QLabel& status,
                       QWidget& window);

    bool isTicked(std::size_t row) const override;
    void setTicked(std::size_t row, bool ticked) override;
    void removeRow(std::size_t row) override;
    void setDeleteEnabled(bool enabled) override;
    void setSelectAllCaption(std::string_view caption) override;
    void pump() override;
    bool askYesNo(std::string_view title, std::string_view text) override;
    void showWarning(std::string_view title, std::string_view text) override;
    bool confirm(response::Question question) override;
    void showDone(response::ActionDone done, std::size_t count) override;

private:
    QTreeWidget& view3_;
    QAbstractButton& Command15_;
    QAbstractButton& Check1_;
    QLabel& status_;
    QWidget& window_;
};

}  // namespace page
