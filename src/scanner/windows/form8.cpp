#include "scanner/windows/form8.h"

#include "scanner/windows/pictures.h"
#include "ui_form8.h"

#include <QRegularExpression>
#include <QScreen>
#include <QTime>
#include <QTimer>

namespace {

constexpr int kProgressIntervalMs = 50;

// This counts whole seconds since midnight of today, from 0 up to 86399.
int secondsSinceMidnight()
{
    return QTime(0, 0).secsTo(QTime::currentTime());
}

}  // namespace

Form8::Form8(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::Form8>()),
      Timer1_(new QTimer(this))
{
    ui_->setupUi(this);
    // The window's size is fixed to the size the designer gave it.
    setFixedSize(size());
    // Clicks pass through the splash, and it never takes the keyboard focus away from other
    // windows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    ui_->picBanner->setPixmap(pictures::pixmap("banner", ui_->picBanner->size(), devicePixelRatioF()));
    Timer1_->setObjectName("Timer1");
    Timer1_->setInterval(kProgressIntervalMs);
    connect(Timer1_, &QTimer::timeout, this, &Form8::Timer1_Timer);
}

Form8::~Form8() = default;

void Form8::setTexts(const QString& loading, const QString& version)
{
    ui_->label1->setText(loading);
    ui_->Label2->setText(version);
}

void Form8::setCopyrightEndYear(int year)
{
    QString text = ui_->label3->text();
    // Every "NNNN-NNNN" run in the line keeps its first four digits, and its last four become the
    // given year. Text without such a run is left as it is.
    text.replace(QRegularExpression("(\\d{4})-\\d{4}"), "\\1-" + QString::number(year));
    ui_->label3->setText(text);
}

void Form8::showCentred()
{
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // For example, if the splash is shown at 36000 seconds, the maximum becomes 36100. The first
    // tick sets the value to about 36000, and the bar is full about 100 seconds later.
    ui_->pb1->setMaximum(secondsSinceMidnight() + 100);
    Timer1_->start();
    show();
}

void Form8::Timer1_Timer()
{
    ui_->pb1->setValue(secondsSinceMidnight());
}
