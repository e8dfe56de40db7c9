/*
 * Builds the splash window, which takes neither mouse nor focus, and drives its bar from the
 * clock. showCentred sets the bar's maximum to the current second of the day plus 100 and starts
 * Timer1. Each tick of Timer1 sets the value to the current second, so the bar advances once a
 * second and reaches its maximum about 100 seconds after showing.
 */
#include "scanner/windows/splash_window.h"

#include "controls/accessible_roles.h"
#include "controls/caption_fit.h"
#include "controls/window_colours.h"
#include "scanner/windows/pictures.h"
#include "ui_splash_window.h"

#include <QRegularExpression>
#include <QScreen>
#include <QTime>
#include <QTimer>

namespace {

constexpr int kProgressIntervalMs = 50;

int secondsSinceMidnight()
{
    // Whole seconds from midnight to now.
    return QTime(0, 0).secsTo(QTime::currentTime());
}

}  // namespace

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::SplashWindow>()),
      Timer1_(new QTimer(this))
{
    // Before the form is built: building it already tells screen readers about the window.
    controls::setAccessibleRole(*this, QAccessible::Window);
    ui_->setupUi(this);
    // The window keeps the size the form was designed with.
    setFixedSize(size());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette white = controls::productPalette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    ui_->picBanner->setPixmap(pictures::pixmap("banner", ui_->picBanner->size(), devicePixelRatioF()));
    Timer1_->setObjectName("Timer1");
    Timer1_->setInterval(kProgressIntervalMs);
    connect(Timer1_, &QTimer::timeout, this, &SplashWindow::Timer1_Timer);
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::setTexts(const QString& loading, const QString& version)
{
    ui_->label1->setText(loading);
    ui_->Label2->setText(version);
    controls::fitCaption(ui_->label1);
    controls::fitCaption(ui_->Label2);
}

void SplashWindow::setCopyrightEndYear(int year)
{
    QString text = ui_->label3->text();
    // Only the end of the first four-digit range changes; its start year is kept as written.
    text.replace(QRegularExpression("(\\d{4})-\\d{4}"), "\\1-" + QString::number(year));
    ui_->label3->setText(text);
}

void SplashWindow::showCentred()
{
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    ui_->pb1->setMaximum(secondsSinceMidnight() + 100);
    Timer1_->start();
    show();
}

void SplashWindow::Timer1_Timer()
{
    ui_->pb1->setValue(secondsSinceMidnight());
}
