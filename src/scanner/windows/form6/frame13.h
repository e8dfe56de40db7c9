#pragma once
// Frame13, a page of the main window: the folder page of the custom scan: the folder or drive to scan.

#include <QFrame>

#include <memory>

namespace Ui {
class Frame13;
}

namespace page {

class Frame13 : public QFrame {
    Q_OBJECT

public:
    explicit Frame13(QWidget* parent = nullptr);
    ~Frame13() override;

private:
    std::unique_ptr<Ui::Frame13> ui_;
};

}  // namespace page
