#pragma once
// Frame2, a page of the main window: the results page ("Scan Results"): the files a scan found, and what to do with the
// ticked ones. The scans fill it.

#include <QGroupBox>

#include <memory>

namespace Ui {
class ResultsPage;
}

namespace page {

class ResultsPage : public QGroupBox {
    Q_OBJECT

public:
    explicit ResultsPage(QWidget* parent = nullptr);
    ~ResultsPage() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::ResultsPage> ui_;
};

}  // namespace page
