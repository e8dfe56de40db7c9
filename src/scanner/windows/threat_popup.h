#pragma once
// Form9, the threat pop-up: a small borderless window, not in the taskbar
// and on top, that slides up at the bottom right above the desktop's bottom
// panel (Timer1), stays ten seconds, slides down (Timer2) and closes. Its
// Frame1 names the threat and offers the links of the threat policy; Frame2
// is never shown. At most one exists: opening one closes the other.
//
// Whoever finds a threat opens it with ShowThreatPopup:
//
//   ThreatPopup::ShowThreatPopup(state, {name, digest, path}, offerMarkSafe);

#include "scanner/protection/threat_popup_actions.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;

namespace Ui {
class ThreatPopup;
}
namespace startup {
struct ScannerState;
}

class ThreatPopup : public QWidget {
    Q_OBJECT

public:
    // Closes the open pop-up, makes one for the threat's record and runs
    // its load step. Under the policies that act at once (delete,
    // quarantine) it acts, closes and is never seen (a failed action is
    // said in a message box): nullptr then. Otherwise it is shown and
    // returned. offerMarkSafe: "Mark this file as safe" is offered (a
    // stopped program; not a file found on a drive).
    static ThreatPopup* ShowThreatPopup(startup::ScannerState& state, const protection::ThreatRecord& record,
                                        bool offerMarkSafe);
    // The pop-up that is open; nullptr when none is.
    static ThreatPopup* current();

    ~ThreatPopup() override;

    // Text1, the hidden record: name|digest|path.
    QString Text1() const;

    // The screen and the part of it the desktop's panels leave free, in
    // logical pixels; the slide reads them at every tick. The pop-up's own
    // screen's unless set.
    struct ScreenAreas {
        QRect screen;
        QRect available;
    };
    void setScreenAreas(const ScreenAreas& areas);

private:
    ThreatPopup(startup::ScannerState& state, const protection::ThreatRecord& record, bool offerMarkSafe);

    // Captions, placement out of sight, then the policy; what the policy does at once.
    protection::PopupAct loadStep();
    ScreenAreas screenAreas() const;
    // The bottom reserve (panels) in twips.
    int taskbarTwips(const ScreenAreas& areas) const;
    void moveToTop(int topTwips);
    // Runs an action of a link; a failure closes the pop-up and is said.
    void act(const std::function<std::optional<std::string>()>& action);

    void Timer1_Timer();
    void Timer2_Timer();
    void FreeLink1_Click();
    void FreeLink2_Click();
    void FreeLink3_Click();
    void FreeLink5_Click();

    std::unique_ptr<Ui::ThreatPopup> ui_;
    startup::ScannerState& state_;
    protection::ThreatRecord record_;
    protection::ThreatPopupActions actions_;
    QTimer* Timer1_;
    QTimer* Timer2_;
    std::optional<ScreenAreas> fixedAreas_;
    int topTwips_ = 0;  // from the screen's top
};
