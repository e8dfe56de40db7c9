/*
 * Builds the main page and fills its information panel, status picture and scan buttons. The
 * constructor loads the three scan icons and shows the protected state. showInformation copies the
 * panel's four strings into their labels. startQuickScan triggers the Quick Scan button as if it
 * had been clicked.
 */
#include "scanner/windows/form6/frame4.h"

#include "controls/text_conversion.h"
#include "scanner/startup/information_panel.h"
#include "scanner/windows/pictures.h"
#include "ui_frame4.h"

namespace page {

Frame4::Frame4(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::Frame4>())
{
    ui_->setupUi(this);
    ui_->FreeLink4->setIcon(pictures::icon("quick_scan"));
    ui_->FreeLink5->setIcon(pictures::icon("smart_scan"));
    ui_->FreeLink6->setIcon(pictures::icon("custom_scan"));
    // The page starts in the protected state until a caller says otherwise.
    showProtected(true);
}

Frame4::~Frame4() = default;

void Frame4::showInformation(const startup::InformationPanel& panel)
{
    // Each field goes to its own label with no formatting, so an empty field leaves an empty
    // label.
    ui_->Label17->setText(controls::toQString(panel.lastScan));
    ui_->Label20->setText(controls::toQString(panel.threats));
    ui_->Label30->setText(controls::toQString(panel.lastUpdate));
    ui_->Label22->setText(controls::toQString(panel.database));
}

void Frame4::showProtected(bool on)
{
    // The picture is rendered at the label's current size and the widget's device pixel ratio, so
    // it must be set again if the label is resized.
    ui_->picStatus->setPixmap(
        pictures::pixmap(on ? "status_clean" : "status_threat", ui_->picStatus->size(), devicePixelRatioF()));
    // The accessible names are fixed English strings here and do not follow the chosen language.
    ui_->picStatus->setAccessibleName(on ? "Protection status: protected" : "Protection status: at risk");
}

void Frame4::startQuickScan()
{
    // click() emits clicked, so whatever is connected to FreeLink4 runs exactly as it would for a
    // user's click.
    ui_->FreeLink4->click();
}

}  // namespace page
