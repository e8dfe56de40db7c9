/*
 * Stores each widget's screen-reader role as a property; a factory, installed on the first call,
 * builds an accessible interface with that role for any widget carrying the property and returns
 * null for all others.
 */
#include "controls/accessible_roles.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace controls {

namespace {

constexpr const char* kRoleProperty = "norvaneAccessibleRole";

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

}  // namespace

void setAccessibleRole(QWidget& widget, QAccessible::Role role)
{
    // The static initialiser runs once per process, so the factory is installed a single time
    // however many widgets are marked.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    widget.setProperty(kRoleProperty, int(role));
}

}  // namespace controls
