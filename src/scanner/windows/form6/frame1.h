#pragma once
// Frame1, a page of the main window: the page of a running scan: the scanned areas, the counters and the file being
// checked. The scans fill it.

#include <QFrame>

#include <memory>

namespace Ui {
class Frame1;
}

namespace page {

class Frame1 : public QFrame {
    Q_OBJECT

public:
    explicit Frame1(QWidget* parent = nullptr);
    ~Frame1() override;

private:
    std::unique_ptr<Ui::Frame1> ui_;
};

}  // namespace page
