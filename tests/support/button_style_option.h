#pragma once
// The style option a button paints itself with, for the caption checks that
// ask the style where its text goes.

#include <QAbstractButton>
#include <QStyleOptionButton>

namespace testing_support {

inline QStyleOptionButton buttonOption(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    return option;
}

}  // namespace testing_support
