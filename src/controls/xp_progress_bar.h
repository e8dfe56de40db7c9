#pragma once
// Xp_ProgressBar: a flat progress bar with a rounded track and an accent
// gradient, the same in both programs.

#include <QProgressBar>

namespace controls {

class XpProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit XpProgressBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace controls
