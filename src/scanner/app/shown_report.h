#pragma once
// A line on standard output when the main window is first painted, for the
// start-up benchmark: the one sign from outside that the scanner is ready
// for its user. Asked for with NORVANE_REPORT_SHOWN.

#include <QObject>

class ShownReport : public QObject {
public:
    // Watches the application for the first paint of the main window when
    // NORVANE_REPORT_SHOWN is set; does nothing otherwise.
    explicit ShownReport(QObject* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* application_;
};
