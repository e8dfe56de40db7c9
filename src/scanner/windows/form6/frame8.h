#pragma once
// Frame8, a page of the main window: the recent scan history page.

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

private:
    std::unique_ptr<Ui::Frame8> ui_;
};

}  // namespace page
