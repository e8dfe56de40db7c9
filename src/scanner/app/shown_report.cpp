/*
 * Installs an application-wide event filter only when NORVANE_REPORT_SHOWN is set, prints one
 * flushed line at the first paint of the object named Form6, then removes the filter.
 */
#include "scanner/app/shown_report.h"

#include <QEvent>

#include <cstdio>
#include <cstdlib>

ShownReport::ShownReport(QObject* application) : application_(application)
{
    if (std::getenv("NORVANE_REPORT_SHOWN"))
        application_->installEventFilter(this);
}

bool ShownReport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("Form6")) {
        std::printf("main window shown\n");
        std::fflush(stdout);
        application_->removeEventFilter(this);
    }
    return false;
}
