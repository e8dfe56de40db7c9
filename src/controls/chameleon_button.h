#pragma once
// chameleonButton: the skinned push button of both programs, a rounded
// accent-coloured button with hover, pressed, focus and disabled looks.
// Space or Enter presses it when it has the focus.

#include "controls/text_fit.h"

#include <QPushButton>

namespace controls {

class ChameleonButton : public QPushButton {
    Q_OBJECT

public:
    explicit ChameleonButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The caption as paintEvent draws it, fitted inside the rounded face.
    FittedText caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace controls
