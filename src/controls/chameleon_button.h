#pragma once
// chameleonButton: the skinned push button of both programs, a rounded
// accent-coloured button with hover, pressed, focus and disabled looks.

#include <QPushButton>

namespace controls {

class ChameleonButton : public QPushButton {
    Q_OBJECT

public:
    explicit ChameleonButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace controls
