/*
 * Moves the schedule settings between the store and the schedule page's widgets. loadFromStore
 * fills the hour and minute lists, then sets each option group, weekday box and flag from the
 * stored choices. The save button reads the same widgets back into choices, saves them with the
 * current time and emits saved. Option groups are addressed by 1-based number through two helpers,
 * with null entries standing for absent options.
 */
#include "scanner/windows/main_window/schedule_page.h"

#include "controls/text_conversion.h"
#include "scanner/shell/schedule_page.h"
#include "scanner/windows/main_window/settings_page.h"
#include "ui_schedule_page.h"

#include <QApplication>
#include <QButtonGroup>

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>

namespace page {

namespace {

constexpr int kLastHour = 23;
constexpr int kLastMinute = 59;

// The option of a group whose number is given, or none.
void selectOption(QButtonGroup& group, const std::array<QAbstractButton*, 3>& options, std::optional<int> number)
{
    // Exclusive options can all be cleared only while not exclusive.
    group.setExclusive(false);
    // Number n ticks the n-th option; no number, or one outside the group, leaves every option
    // unticked. Null entries are skipped.
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i])
            options[i]->setChecked(number == int(i) + 1);
    }
    group.setExclusive(true);
}

std::optional<int> selectedOption(const std::array<QAbstractButton*, 3>& options)
{
    // The first ticked option gives its 1-based number; none ticked gives no value.
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] && options[i]->isChecked())
            return int(i) + 1;
    }
    return std::nullopt;
}

}  // namespace

SchedulePage::SchedulePage(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::SchedulePage>())
{
    ui_->setupUi(this);
    connect(ui_->chameleonButton5, &QAbstractButton::clicked, this, &SchedulePage::chameleonButton5_Click);
    connect(ui_->chameleonButton6, &QAbstractButton::clicked, this, &SchedulePage::cancelled);
    // An exclusive option that takes the focus takes Tab away from the
    // other: both keep it here (the arrow keys still move between them).
    const std::array<QRadioButton*, 2> scanModes{ui_->Option5, ui_->Option6};
    // Runs on every focus change in the application but acts only when the focus lands on one of
    // the two scan mode options; the connection ends with the page.
    connect(qApp, &QApplication::focusChanged, this, [scanModes](QWidget*, QWidget* now) {
        if (std::find(scanModes.begin(), scanModes.end(), now) == scanModes.end())
            return;
        for (QRadioButton* option : scanModes)
            option->setFocusPolicy(Qt::StrongFocus);
    });
}

SchedulePage::~SchedulePage() = default;

void SchedulePage::loadFromStore()
{
    const shell::ScheduleChoices choices = shell::readSchedulePage();
    // The lists are cleared first so loading again does not duplicate their items; the hour at
    // index h is h, and the minute at index m is m + 1.
    ui_->Combo2->clear();
    for (int hour = 0; hour <= kLastHour; ++hour)
        ui_->Combo2->addItem(QString::number(hour));
    ui_->Combo3->clear();
    for (int minute = 1; minute <= kLastMinute; ++minute)
        ui_->Combo3->addItem(QString::number(minute));
    // A stored text the list does not hold ("0" for the minute, "07")
    // leaves the list without a selection.
    ui_->Combo2->setCurrentIndex(ui_->Combo2->findText(controls::toQString(choices.hour)));
    ui_->Combo3->setCurrentIndex(ui_->Combo3->findText(controls::toQString(choices.minute)));

    selectOption(*ui_->periodGroup, {ui_->Option2, ui_->Option3, ui_->Option4}, choices.period);
    const std::array<QCheckBox*, 7> weekdays = weekdayBoxes();
    // Check5 to Check11 match the stored weekdays by position.
    for (std::size_t day = 0; day < weekdays.size(); ++day)
        weekdays[day]->setChecked(choices.weekdays[day]);
    ui_->Check12->setChecked(choices.everyDay);
    ui_->Check13->setChecked(choices.shutdown);
    selectOption(*ui_->scanModeGroup, {ui_->Option5, ui_->Option6, nullptr}, choices.scanMode);
    ui_->chkRunMissed->setChecked(choices.runMissed);
}

std::array<QCheckBox*, 7> SchedulePage::weekdayBoxes() const
{
    return {ui_->Check5, ui_->Check6, ui_->Check7, ui_->Check8, ui_->Check9, ui_->Check10, ui_->Check11};
}

void SchedulePage::chameleonButton5_Click()
{
    shell::ScheduleChoices choices;
    // A list with no selection gives empty text.
    choices.hour = controls::toBytes(ui_->Combo2->currentText());
    choices.minute = controls::toBytes(ui_->Combo3->currentText());
    choices.period = selectedOption({ui_->Option2, ui_->Option3, ui_->Option4});
    const std::array<QCheckBox*, 7> weekdays = weekdayBoxes();
    for (std::size_t day = 0; day < weekdays.size(); ++day)
        choices.weekdays[day] = weekdays[day]->isChecked();
    choices.everyDay = ui_->Check12->isChecked();
    choices.shutdown = ui_->Check13->isChecked();
    choices.scanMode = selectedOption({ui_->Option5, ui_->Option6, nullptr});
    choices.runMissed = ui_->chkRunMissed->isChecked();
    // saved is emitted after a failed save as well as after a good one, once any failure has been
    // shown.
    if (auto failure = shell::saveSchedulePage(choices, std::time(nullptr)))
        showSettingNotSaved(this, *failure);
    emit saved();
}

}  // namespace page
