#pragma once
// Frame9, a page of the main window: the schedule page of the scheduled scan.

#include <QFrame>

#include <memory>

namespace Ui {
class Frame9;
}

namespace page {

class Frame9 : public QFrame {
    Q_OBJECT

public:
    explicit Frame9(QWidget* parent = nullptr);
    ~Frame9() override;

private:
    std::unique_ptr<Ui::Frame9> ui_;
};

}  // namespace page
