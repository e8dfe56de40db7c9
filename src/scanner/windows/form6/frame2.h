#pragma once
// Frame2, a page of the main window: the results page ("Scan Results"): the files a scan found, and what to do with the
// ticked ones. The scans fill it.

#include <QGroupBox>

#include <memory>

namespace Ui {
class Frame2;
}

namespace page {

class Frame2 : public QGroupBox {
    Q_OBJECT

public:
    explicit Frame2(QWidget* parent = nullptr);
    ~Frame2() override;

private:
    std::unique_ptr<Ui::Frame2> ui_;
};

}  // namespace page
