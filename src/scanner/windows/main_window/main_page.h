#pragma once
// Frame4, the main page: the product's description, the information panel
// and the three scan buttons.

#include <QFrame>

#include <memory>

namespace Ui {
class MainPage;
}
namespace startup {
struct InformationPanel;
}

namespace page {

class MainPage : public QFrame {
    Q_OBJECT

public:
    explicit MainPage(QWidget* parent = nullptr);
    ~MainPage() override;

    // Label17, Label20, Label30 and Label22 from the panel.
    void showInformation(const startup::InformationPanel& panel);
    // The status picture: protected, or threats were found and left.
    void showProtected(bool on);
    // What screen readers say of the status picture in each state.
    void setStatusNames(const QString& protectedName, const QString& atRiskName);
    // What a click on "Quick Scan" does.
    void startQuickScan();

private:
    std::unique_ptr<Ui::MainPage> ui_;
    bool protected_ = true;
    QString protectedName_ = "Protection status: protected";
    QString atRiskName_ = "Protection status: at risk";
};

}  // namespace page
