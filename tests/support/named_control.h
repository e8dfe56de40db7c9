#pragma once
// A window test's way to a control: by its objectName. The test stops at
// once, naming the control, when the window holds none of that name and
// type: every later step would only fail less clearly.

#include <QObject>
#include <QString>
#include <QWidget>

namespace testing_support {

template <typename T = QWidget>
T* namedControl(const QObject& window, const QString& name)
{
    T* found = window.findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

}  // namespace testing_support
