/*
 * Runs the main page: it shows the four information-panel values, the protection status picture
 * and the three scan buttons. It keeps the current protection state together with the spoken name
 * for each state. This way a change of language and a change of state can come in either order and
 * still leave the right name.
 */
#include "scanner/windows/main_window/main_page.h"

#include "controls/text_conversion.h"
#include "scanner/startup/information_panel.h"
#include "scanner/windows/pictures.h"
#include "ui_main_page.h"

namespace page {

MainPage::MainPage(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::MainPage>())
{
    ui_->setupUi(this);
    ui_->FreeLink4->setIcon(pictures::icon("quick_scan"));
    ui_->FreeLink5->setIcon(pictures::icon("smart_scan"));
    ui_->FreeLink6->setIcon(pictures::icon("custom_scan"));
    // protected_ already starts true, so this call only loads the picture and the name for that
    // state.
    showProtected(true);
}

MainPage::~MainPage() = default;

void MainPage::showInformation(const startup::InformationPanel& panel)
{
    ui_->Label17->setText(controls::toQString(panel.lastScan));
    ui_->Label20->setText(controls::toQString(panel.threats));
    ui_->Label30->setText(controls::toQString(panel.lastUpdate));
    ui_->Label22->setText(controls::toQString(panel.database));
}

void MainPage::showProtected(bool on)
{
    // The state is stored so that a later setStatusNames can pick the matching name.
    protected_ = on;
    ui_->picStatus->setPixmap(
        pictures::pixmap(on ? "status_clean" : "status_threat", ui_->picStatus->size(), devicePixelRatioF()));
    // For example, after showProtected(false) the picture gets the threat image and the at-risk
    // name.
    ui_->picStatus->setAccessibleName(on ? protectedName_ : atRiskName_);
}

void MainPage::setStatusNames(const QString& protectedName, const QString& atRiskName)
{
    protectedName_ = protectedName;
    atRiskName_ = atRiskName;
    // The new names apply at once to the state already shown; the picture itself is left
    // unchanged.
    ui_->picStatus->setAccessibleName(protected_ ? protectedName_ : atRiskName_);
}

void MainPage::startQuickScan()
{
    // click() emits clicked, so the handler connected to the Quick Scan button runs just as it
    // does for a user's click.
    ui_->FreeLink4->click();
}

}  // namespace page
