#pragma once
// Frame9, a page of the main window: the schedule page of the scheduled
// scan. Its hour and minute lists, weekday boxes, scan mode and shutdown
// choice are shown from the store each time the page opens; Save stores
// them (the page stays), Cancel leaves for the main page without saving.

#include <QFrame>

#include <array>
#include <memory>

class QCheckBox;

namespace Ui {
class SchedulePage;
}

namespace page {

class SchedulePage : public QFrame {
    Q_OBJECT

public:
    explicit SchedulePage(QWidget* parent = nullptr);
    ~SchedulePage() override;

    // Fills the hour and minute lists and sets every control from the store.
    void loadFromStore();

signals:
    // The schedule was saved (or the saving tried): the copy in memory is
    // to be loaded again.
    void saved();
    // Cancel: the main page is to be shown.
    void cancelled();

private:
    void chameleonButton5_Click();
    // Check5 to Check11, Monday to Sunday.
    std::array<QCheckBox*, 7> weekdayBoxes() const;

    std::unique_ptr<Ui::SchedulePage> ui_;
};

}  // namespace page
