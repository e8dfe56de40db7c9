#pragma once
// Frame12, the about page: product name, version, the vendor's support
// address and web site as links, and the trademark line.

#include <QFrame>

#include <memory>

namespace Ui {
class Frame12;
}

namespace page {

class Frame12 : public QFrame {
    Q_OBJECT

public:
    explicit Frame12(QWidget* parent = nullptr);
    ~Frame12() override;

    // Label51 gets the program version.
    void showVersion();

private:
    void Label54_Click();
    void Label55_Click();

    std::unique_ptr<Ui::Frame12> ui_;
};

}  // namespace page
