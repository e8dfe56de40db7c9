/*
 * Runs the database update on the GUI thread and acts as its view. update::checkForUpdates calls
 * back here for progress, event pumping, cancel polling and messages, and each call is passed on
 * to the settings page or the main window. Because pump processes events during the check, a click
 * on Cancel reaches cancel() while checkForUpdates is still running, and the check learns of it
 * through cancelRequested. running_ and cancelled_ are the state those nested calls share.
 */
#include "scanner/windows/main_window/update_controller.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "platform/files.h"
#include "platform/vendor_host.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/update/database_update.h"
#include "scanner/windows/main_window/main_page.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/settings_page.h"

#include <QCoreApplication>
#include <QLabel>

UpdateController::UpdateController(MainWindow& window, startup::ScannerState& state)
    : QObject(&window), window_(window), state_(state)
{
    connect(window.settingsPage(), &page::SettingsPage::updateCheckRequested, this, &UpdateController::checkForUpdates);
    connect(window.settingsPage(), &page::SettingsPage::updateCancelRequested, this, &UpdateController::cancel);
}

void UpdateController::checkForUpdates()
{
    // FreeLink15 is disabled while a check runs; a click queued before
    // that finds this mark.
    if (running_)
        return;
    // Stays raised for the whole check, including clicks pumped while it runs.
    running_ = true;
    // Cleared so that a Cancel from an earlier run cannot stop this one.
    cancelled_ = false;
    update::UpdateTarget target{platform::applicationFolder(), platform::vendorHost(), state_.lists,
                                state_.listCache.get(), state_.updateNoticed};
    update::checkForUpdates(*this, target);
    running_ = false;
}

void UpdateController::cancel()
{
    // A Cancel arriving after the check returned is ignored and leaves cancelled_ alone.
    if (!running_)
        return;
    cancelled_ = true;
    window_.settingsPage()->setUpdateCancelled();
}

bool UpdateController::cancelRequested() const
{
    return cancelled_;
}

void UpdateController::setUpdateRunning(bool running)
{
    window_.settingsPage()->setUpdateRunning(running);
}

void UpdateController::setProgress(int percent)
{
    window_.settingsPage()->setUpdateProgress(percent);
}

void UpdateController::pump()
{
    QCoreApplication::processEvents();
}

void UpdateController::showLastUpdate(std::string_view date)
{
    // Label30 is found on the main page by its object name.
    window_.mainPage()->findChild<QLabel*>("Label30")->setText(controls::toQString(date));
}

void UpdateController::showMessage(update::UpdateMessage kind, std::string_view text)
{
    controls::MessageRequest request;
    // Only the up-to-date message goes without the warning icon.
    request.icon = kind == update::UpdateMessage::UpToDate ? QMessageBox::NoIcon : QMessageBox::Warning;
    request.title = "Norvane Anti Malware Scanner";
    request.text = controls::toQString(text);
    controls::showMessageBox(&window_, request);
}

void UpdateController::updateinformation()
{
    window_.updateinformation();
}
