#include "scanner/windows/splash_startup.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/splash_window.h"

#include <QCoreApplication>

SplashStartup::SplashStartup(startup::ScannerState& state, startup::StartupCallouts& callouts)
    : state_(state), callouts_(callouts), splash_(std::make_unique<SplashWindow>())
{
}

SplashStartup::~SplashStartup() = default;

startup::StartResult SplashStartup::run(bool silent)
{
    startup::StartResult result = startup::runSplash(*this, callouts_, state_, silent);
    // A start that failed leaves no main window behind, though one was built.
    if (result != startup::StartResult::Running)
        main_.reset();
    return result;
}

void SplashStartup::setTexts(const std::string& loading, const std::string& version)
{
    splash_->setTexts(controls::toQString(loading), controls::toQString(version));
}

void SplashStartup::setCopyrightEndYear(int year)
{
    splash_->setCopyrightEndYear(year);
}

void SplashStartup::showSplash()
{
    splash_->showCentred();
}

void SplashStartup::pump()
{
    QCoreApplication::processEvents();
}

void SplashStartup::showFatalMessage(const std::string& title, const std::string& text)
{
    // The prompt and the advice are parted by a carriage return alone,
    // which a message box shows as a line break only as "\n".
    QString shown = controls::toQString(text);
    shown.replace('\r', '\n');
    controls::showMessageBox(splash_->isVisible() ? splash_.get() : nullptr,
                             {QMessageBox::Critical, controls::toQString(title), shown});
}

void SplashStartup::buildMainWindow()
{
    main_ = std::make_unique<MainWindow>(state_);
}

void SplashStartup::loadMainWindow()
{
    main_->load(callouts_);
}

void SplashStartup::showMainWindow(bool minimised)
{
    main_->showAtStart(minimised);
}

void SplashStartup::closeSplash()
{
    splash_->hide();
    splash_.reset();
}
