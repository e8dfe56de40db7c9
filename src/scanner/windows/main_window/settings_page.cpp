/*
 * Writes each settings control to the store as soon as it changes, one handler per control, each
 * calling into the shell and passing any write failure to reportFailure. A failure outside loading
 * warns the user and puts every control back to what the store holds, with their signals blocked.
 * loadFromStore sets the controls with loading_ raised, so their handlers run and write the stored
 * values back, but failures then stay silent. The update link and Cancel only emit requests; the
 * update's owner drives the link, bar and Cancel through setUpdateRunning, setUpdateProgress and
 * setUpdateCancelled.
 */
#include "scanner/windows/main_window/settings_page.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "scanner/shell/settings_page.h"
#include "scanner/windows/pictures.h"
#include "ui_settings_page.h"

#include <QApplication>
#include <QSignalBlocker>

#include <algorithm>
#include <array>

namespace page {

// A warning box whose text is a fixed prefix followed by the failure's own text, shown over the
// given widget.
void showSettingNotSaved(QWidget* parent, const platform::WriteFailure& failure)
{
    controls::MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = "Norvane Anti Malware Scanner";
    request.text = controls::toQString("The setting was not saved: " + failure.text());
    controls::showMessageBox(parent, request);
}

// The bar and Cancel stay hidden until setUpdateRunning(true).
SettingsPage::SettingsPage(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::SettingsPage>())
{
    ui_->setupUi(this);
    ui_->FreeLink15->setIcon(pictures::icon("check_update"));
    ui_->pbar1->setRange(0, 100);
    ui_->pbar1->hide();
    ui_->cmdCancelUpdate->hide();
    connect(ui_->FreeLink15, &QAbstractButton::clicked, this, &SettingsPage::FreeLink15_Click);
    connect(ui_->cmdCancelUpdate, &QAbstractButton::clicked, this, &SettingsPage::cmdCancelUpdate_Click);
    connect(ui_->Combo1, &QComboBox::currentIndexChanged, this, &SettingsPage::Combo1_Click);
    connect(ui_->Check2, &QCheckBox::toggled, this, &SettingsPage::Check2_Click);
    connect(ui_->Check3, &QCheckBox::toggled, this, &SettingsPage::Check3_Click);
    connect(ui_->Check4, &QCheckBox::toggled, this, &SettingsPage::Check4_Click);
    std::array<QRadioButton*, 3> options{ui_->Option1_0, ui_->Option1_1, ui_->Option1_2};
    for (int i = 0; i < int(options.size()); ++i) {
        // Each lambda keeps its own copy of i, so the options report 0, 1 and 2. Only the option
        // turning on writes: a switch also toggles the one going off, and that toggle is ignored.
        connect(options[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                Option1_Click(i);
        });
    }
    // An exclusive option that takes the focus takes Tab away from the
    // others, leaving two of the three out of the tab chain: every one
    // keeps it here (the arrow keys still move between them).
    connect(qApp, &QApplication::focusChanged, this, [options](QWidget*, QWidget* now) {
        // focusChanged fires for every widget in the application; only focus landing on one of the
        // three options resets their policies.
        if (std::find(options.begin(), options.end(), now) == options.end())
            return;
        for (QRadioButton* option : options)
            option->setFocusPolicy(Qt::StrongFocus);
    });
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::loadFromStore()
{
    // Every setChecked and setCurrentIndex below runs its handler while this is raised, so the
    // write-backs they cause report no failure.
    loading_ = true;
    shell::SettingsPageValues values = shell::readSettingsPage();
    {
        // Filling the list is not a choice; showing the stored language is.
        QSignalBlocker quiet(ui_->Combo1);
        ui_->Combo1->clear();
        for (const std::string& name : values.languageFiles)
            ui_->Combo1->addItem(controls::toQString(name));
        // Adding to an empty list makes item 0 current, which is silent here. Moving back to -1
        // means the stored language below is always a change, even when it is 0, so Combo1_Click
        // runs for it.
        ui_->Combo1->setCurrentIndex(-1);
    }
    // With no stored language, the list keeps no choice and no handler runs.
    if (values.language)
        ui_->Combo1->setCurrentIndex(int(*values.language));
    // setChecked emits toggled only when the state changes, so a box already showing the stored
    // value writes nothing.
    ui_->Check2->setChecked(values.startWithWindows);
    if (values.threatOption)
        findChild<QRadioButton*>("Option1_" + QString::number(*values.threatOption))->setChecked(true);
    ui_->Check3->setChecked(values.alwaysUpdate);
    ui_->Check4->setChecked(values.addMenu);
    loading_ = false;
}

// Blocks every control's signals, unlike loadFromStore, so putting back the stored values writes
// nothing and cannot fail and report again. The blockers unblock as the vector is destroyed on
// return.
void SettingsPage::showStored()
{
    const shell::SettingsPageValues values = shell::readSettingsPage();
    QList<QWidget*> controls{ui_->Combo1, ui_->Check2, ui_->Check3, ui_->Check4};
    std::array<QRadioButton*, 3> options{ui_->Option1_0, ui_->Option1_1, ui_->Option1_2};
    controls.append({options.begin(), options.end()});
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    for (QWidget* control : controls)
        quiet.push_back(std::make_unique<QSignalBlocker>(control));

    ui_->Combo1->setCurrentIndex(values.language ? int(*values.language) : -1);
    ui_->Check2->setChecked(values.startWithWindows);
    ui_->Check3->setChecked(values.alwaysUpdate);
    ui_->Check4->setChecked(values.addMenu);
    // Exclusive options can all be cleared only while not exclusive.
    for (int i = 0; i < int(options.size()); ++i) {
        options[i]->setAutoExclusive(false);
        // An empty threatOption compares unequal to every i, so all three end up cleared. Qt
        // refuses to uncheck the checked button of an exclusive group, which is why exclusivity is
        // turned off around each call.
        options[i]->setChecked(values.threatOption == i);
        options[i]->setAutoExclusive(true);
    }
}

void SettingsPage::reportFailure(const std::optional<platform::WriteFailure>& failure)
{
    // Nothing to report, or the write came from loadFromStore.
    if (!failure || loading_)
        return;
    showSettingNotSaved(this, *failure);
    showStored();
}

void SettingsPage::Combo1_Click(int index)
{
    // An empty selection asks for no language.
    if (index < 0)
        return;
    auto failure = shell::languageChosen(controls::toBytes(ui_->Combo1->itemText(index)));
    // After a failure outside loading, the texts are not reloaded. During loading, languageChanged
    // is emitted even when the write failed.
    if (failure && !loading_) {
        reportFailure(failure);
        return;
    }
    emit languageChanged();
}

void SettingsPage::Check2_Click(bool checked)
{
    reportFailure(shell::startWithWindowsChanged(checked));
}

void SettingsPage::Option1_Click(int index)
{
    reportFailure(shell::threatOptionChosen(index));
}

void SettingsPage::Check3_Click(bool checked)
{
    reportFailure(shell::alwaysUpdateChanged(checked));
}

void SettingsPage::Check4_Click(bool checked)
{
    reportFailure(shell::contextMenuChanged(checked));
}

void SettingsPage::FreeLink15_Click()
{
    emit updateCheckRequested();
}

void SettingsPage::cmdCancelUpdate_Click()
{
    emit updateCancelRequested();
}

void SettingsPage::setUpdateRunning(bool running)
{
    // While the link is disabled the keyboard focus waits on the bar, not on
    // the next control (the privacy link, which opens the browser), and comes
    // back to the link when the check ends.
    if (running) {
        ui_->pbar1->setVisible(true);
        ui_->cmdCancelUpdate->setVisible(true);
        ui_->cmdCancelUpdate->setEnabled(true);
        // Focus leaves the link before it is disabled; disabling a focused widget passes focus on
        // to the next control.
        if (ui_->FreeLink15->hasFocus())
            ui_->pbar1->setFocus(Qt::OtherFocusReason);
        ui_->FreeLink15->setEnabled(false);
    } else {
        // The link is enabled first, because a disabled widget cannot take the focus back.
        ui_->FreeLink15->setEnabled(true);
        if (ui_->pbar1->hasFocus())
            ui_->FreeLink15->setFocus(Qt::OtherFocusReason);
        ui_->pbar1->setVisible(false);
        ui_->cmdCancelUpdate->setVisible(false);
    }
}

void SettingsPage::setUpdateCancelled()
{
    // One Cancel is enough; the check ends at its next step.
    if (ui_->cmdCancelUpdate->hasFocus())
        ui_->pbar1->setFocus(Qt::OtherFocusReason);
    ui_->cmdCancelUpdate->setEnabled(false);
}

void SettingsPage::setUpdateProgress(int percent)
{
    // Set against the 0 to 100 range fixed in the constructor.
    ui_->pbar1->setValue(percent);
}

}  // namespace page
