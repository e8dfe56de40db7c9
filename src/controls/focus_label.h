#pragma once
// A label that works as a button: it takes the keyboard focus (Tab), shows
// the focus ring, and a mouse click, Space or Enter activates it. Screen
// readers hear it as a button named by its accessible name.

#include <QLabel>

namespace controls {

class FocusLabel : public QLabel {
    Q_OBJECT

public:
    explicit FocusLabel(QWidget* parent = nullptr);

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace controls
