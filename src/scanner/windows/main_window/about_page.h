#pragma once
// Frame12, the about page: product name, version, the vendor's support
// address and web site as links, and the trademark line.

#include <QFrame>

#include <memory>

namespace Ui {
class AboutPage;
}

namespace page {

class AboutPage : public QFrame {
    Q_OBJECT

public:
    explicit AboutPage(QWidget* parent = nullptr);
    ~AboutPage() override;

    // Label51 gets the program version.
    void showVersion();

private:
    void Label54_Click();
    void Label55_Click();

    std::unique_ptr<Ui::AboutPage> ui_;
};

}  // namespace page
