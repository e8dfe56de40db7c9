#pragma once
// TransForm: shapes a borderless window from its background picture (the
// picture's transparent parts are cut away) and lets the user move the
// window by dragging any place that is not a control.

#include <QObject>
#include <QPoint>

class QWidget;
class QPixmap;

namespace controls {

class TransForm : public QObject {
    Q_OBJECT

public:
    // Shapes window by background, drawn at the window's size.
    TransForm(QWidget* window, const QPixmap& background);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QPoint grabOffset_;
    bool dragging_ = false;
};

}  // namespace controls
