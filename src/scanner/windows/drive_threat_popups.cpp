/*
 * Implements the drive guard's view on the main window. Each threat opens the threat pop-up with
 * its name, digest and path. Failures are shown in a warning box titled with the results' warning
 * title, owned by the main window.
 */
#include "scanner/windows/drive_threat_popups.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "scanner/response/results_actions.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/threat_popup.h"

void DriveThreatPopups::showThreatPopup(const std::string& name, const std::string& digest, const std::string& path)
{
    ThreatPopup::ShowThreatPopup(window_.state(), {name, digest, path}, false);
}

void DriveThreatPopups::tellFailures(std::string_view text)
{
    controls::MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = controls::toQString(response::kWarningTitle);
    request.text = controls::toQString(text);
    controls::showMessageBox(&window_, request);
}
