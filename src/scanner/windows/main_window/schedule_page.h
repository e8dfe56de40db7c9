#pragma once
// Frame9, a page of the main window: the schedule page of the scheduled scan.

#include <QFrame>

#include <memory>

namespace Ui {
class SchedulePage;
}

namespace page {

class SchedulePage : public QFrame {
    Q_OBJECT

public:
    explicit SchedulePage(QWidget* parent = nullptr);
    ~SchedulePage() override;

private:
    std::unique_ptr<Ui::SchedulePage> ui_;
};

}  // namespace page
