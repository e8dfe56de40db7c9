#pragma once
// Frame5, a page of the main window: the quarantine page: the quarantined files, restored or deleted from here.

#include <QFrame>

#include <memory>

namespace Ui {
class Frame5;
}

namespace page {

class Frame5 : public QFrame {
    Q_OBJECT

public:
    explicit Frame5(QWidget* parent = nullptr);
    ~Frame5() override;

private:
    std::unique_ptr<Ui::Frame5> ui_;
};

}  // namespace page
