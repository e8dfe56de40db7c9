#pragma once
// Frame1, a page of the main window: the page of a running scan: the scanned areas, the counters and the file being
// checked. The scans fill it.

#include <QFrame>

#include <memory>

namespace Ui {
class ScanPage;
}

namespace page {

class ScanPage : public QFrame {
    Q_OBJECT

public:
    explicit ScanPage(QWidget* parent = nullptr);
    ~ScanPage() override;

private:
    std::unique_ptr<Ui::ScanPage> ui_;
};

}  // namespace page
