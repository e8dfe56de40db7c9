#pragma once
// FreeLink: a hyperlink label that is clicked like a button, with the mouse,
// Space or Enter. It shows a hand cursor, a hover state and a focus ring. As
// a navigation entry (navigation = true) it draws a light text on the dark
// navigation column and marks the current page when checked; the window
// checks the entry of the page it shows, a click alone does not. As a plain
// link it draws accent text (light text with onDark, for the banner),
// underlined under the mouse. A link without text shows its icon alone: the
// clickable pictures of the windows.

#include "controls/text_fit.h"

#include <QAbstractButton>
#include <QIcon>

namespace controls {

class FreeLink : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool navigation READ isNavigation WRITE setNavigation)
    Q_PROPERTY(bool onDark READ isOnDark WRITE setOnDark)

public:
    explicit FreeLink(QWidget* parent = nullptr);

    bool isNavigation() const { return navigation_; }
    void setNavigation(bool navigation);
    bool isOnDark() const { return onDark_; }
    void setOnDark(bool onDark);

    QSize sizeHint() const override;
    // The caption as paintEvent draws it, fitted into the room beside the icon.
    FittedText caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override;

private:
    int contentLeft() const;

    bool navigation_ = false;
    bool onDark_ = false;
};

}  // namespace controls
