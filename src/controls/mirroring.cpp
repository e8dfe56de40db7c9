#include "controls/mirroring.h"

#include <QLayout>
#include <QPoint>
#include <QWidget>

namespace controls {

namespace {

// A control of the form, not a part Qt builds inside a control (a list's
// viewport, header or scroll bars), which its control places itself.
bool placedByForm(const QWidget* widget)
{
    return !widget->isWindow() && !widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_");
}

}  // namespace

void mirrorForm(QWidget* form)
{
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!placedByForm(child))
            continue;
        const QLayout* layout = form->layout();
        if (layout == nullptr || layout->indexOf(child) < 0)
            child->move(form->width() - child->x() - child->width(), child->y());
        mirrorForm(child);
    }
}

int formX(const QWidget* parent, int leftToRightX, int width)
{
    if (parent == nullptr || !parent->isRightToLeft())
        return leftToRightX;
    return parent->width() - leftToRightX - width;
}

void moveInForm(QWidget* widget, const QPoint& leftToRightPlace)
{
    widget->move(formX(widget->parentWidget(), leftToRightPlace.x(), widget->width()), leftToRightPlace.y());
}

}  // namespace controls
