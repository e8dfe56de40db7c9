#include "controls/keyboard.h"

#include "controls/chameleon_button.h"
#include "controls/focus_ring.h"
#include "controls/palette.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace controls {

namespace {

// Paints the focus ring over what the control itself paints.
class FocusRingFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* control = static_cast<QWidget*>(watched);
        // A list repaints only its rows when the focus comes or goes; its frame too.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            control->update();
        if (event->type() != QEvent::Paint || !control->hasFocus())
            return false;
        // The control's own painting first (event() passes filters by), then the ring.
        watched->event(event);
        QPainter painter(control);
        drawFocusRing(painter, QRectF(control->rect()), 4, palette::kFocusDark);
        return true;
    }
};

}  // namespace

void prepareForKeyboard(QWidget& window)
{
    auto* ring = new FocusRingFilter(&window);
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
        if (!qobject_cast<ChameleonButton*>(button))
            button->installEventFilter(ring);
    }
    for (QWidget* control : window.findChildren<QWidget*>()) {
        const bool list = qobject_cast<QAbstractItemView*>(control) && !qobject_cast<QHeaderView*>(control);
        if (list || qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)
            || qobject_cast<QComboBox*>(control))
            control->installEventFilter(ring);
    }
}

}  // namespace controls
