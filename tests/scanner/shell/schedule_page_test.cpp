// The schedule page's logic: what it reads from the store and what Save
// writes.

#include "scanner/shell/schedule.h"
#include "scanner/shell/schedule_page.h"
#include "scanner/shell/settings.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

using namespace shell;
using testing_support::TempRegistry;

namespace {

// A fixed save time, which Save must store as decimal text in ScheduleSaved.
constexpr std::time_t kSavedAt = 1797156000;

}  // namespace

TEST(SchedulePage, SaveStoresEveryChoiceAsText)
{
    TempRegistry registry;
    ScheduleChoices choices;
    choices.hour = "7";
    choices.minute = "45";
    choices.period = 2;
    // Index 0 is Monday and index 6 is Sunday, as the expected values below map them.
    choices.weekdays = {true, false, true, false, false, false, true};
    choices.everyDay = false;
    choices.shutdown = true;
    choices.scanMode = 2;
    choices.runMissed = true;
    // Save returns a failure only when a write is refused, so an empty result means every value
    // was stored.
    ASSERT_FALSE(saveSchedulePage(choices, kSavedAt));

    // Flags are stored as 1 or 0, and numbers as decimal text.
    const std::pair<Setting, const char*> expected[] = {
        {Setting::StartHour, "7"},     {Setting::StartMinute, "45"},  {Setting::ScanPeriod, "2"},
        {Setting::EveryMonday, "1"},   {Setting::EveryTuesday, "0"},  {Setting::EveryWednesday, "1"},
        {Setting::EveryThursday, "0"}, {Setting::EveryFriday, "0"},   {Setting::EverySaturday, "0"},
        {Setting::EverySunday, "1"},   {Setting::EveryDay, "0"},      {Setting::Shutdown, "1"},
        {Setting::ScanMode, "2"},      {Setting::RunMissedScan, "1"}, {Setting::ScheduleSaved, "1797156000"},
    };
    for (const auto& [setting, text] : expected)
        EXPECT_EQ(readSetting(setting), text) << valueName(setting);

    // And the page shows what it saved.
    const ScheduleChoices shown = readSchedulePage();
    EXPECT_EQ(shown.hour, "7");
    EXPECT_EQ(shown.minute, "45");
    EXPECT_EQ(shown.period, 2);
    EXPECT_EQ(shown.weekdays, choices.weekdays);
    EXPECT_TRUE(shown.shutdown);
    EXPECT_EQ(shown.scanMode, 2);
    EXPECT_TRUE(shown.runMissed);
}

TEST(SchedulePage, NeitherScanModeStoresAnEmptyScanMode)
{
    TempRegistry registry;
    // Storing 2 first shows that Save clears the scan mode rather than leaving the old one in
    // place.
    ASSERT_TRUE(writeSetting(Setting::ScanMode, "2"));
    for (bool shutdown : {true, false}) {
        ScheduleChoices choices;
        choices.hour = "12";
        choices.minute = "30";
        choices.everyDay = true;
        choices.shutdown = shutdown;
        ASSERT_FALSE(saveSchedulePage(choices, kSavedAt));
        // With no scan mode chosen, both the mode and the period are stored as empty text, yet the
        // shutdown flag is still written.
        EXPECT_EQ(readSetting(Setting::ScanMode), "") << shutdown;
        EXPECT_EQ(readSetting(Setting::ScanPeriod), "") << shutdown;
        EXPECT_EQ(readSetting(Setting::Shutdown), shutdown ? "1" : "0");
        // sched reads the stored schedule back, so an empty mode means no scheduled scan.
        EXPECT_EQ(sched().scan(), ScheduledScan::None) << shutdown;
        EXPECT_FALSE(readSchedulePage().scanMode);
    }
}

TEST(SchedulePage, StoredValuesOutsideTheChoicesShowNone)
{
    TempRegistry registry;
    struct Case {
        const char* stored;
        std::optional<int> period;
        std::optional<int> scanMode;
        bool ticked;
    } cases[] = {
        {"1", 1, 1, true},
        {"2", 2, 2, false},
        {"3", 3, std::nullopt, false},
        {"0", std::nullopt, std::nullopt, false},
        {"", std::nullopt, std::nullopt, false},
        {"x", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        for (Setting setting : {Setting::ScanPeriod, Setting::ScanMode, Setting::EveryFriday, Setting::EveryDay,
                                Setting::Shutdown, Setting::RunMissedScan})
            ASSERT_TRUE(writeSetting(setting, c.stored));
        // A period shows only for 1 to 3 and a scan mode only for 1 or 2. A flag is ticked only by
        // 1, so 0, empty text and x show nothing.
        const ScheduleChoices shown = readSchedulePage();
        EXPECT_EQ(shown.period, c.period) << c.stored;
        EXPECT_EQ(shown.scanMode, c.scanMode) << c.stored;
        // Index 4 is Friday, counting Monday as 0.
        EXPECT_EQ(shown.weekdays[4], c.ticked) << c.stored;
        EXPECT_EQ(shown.everyDay, c.ticked) << c.stored;
        EXPECT_EQ(shown.shutdown, c.ticked) << c.stored;
        EXPECT_EQ(shown.runMissed, c.ticked) << c.stored;
    }
}

TEST(SchedulePage, ASaveTheStoreRefusesNamesTheFirstValue)
{
    TempRegistry registry;
    ASSERT_TRUE(writeSetting(Setting::StartHour, "3"));
    // After reopen the store refuses writes, so Save fails on its first value.
    registry.reopen("HKLM");
    ScheduleChoices choices;
    choices.hour = "7";
    const std::optional<platform::WriteFailure> failure = saveSchedulePage(choices, kSavedAt);
    ASSERT_TRUE(failure);
    // The failure names the start-hour value in lower case, and the hour stored earlier stays 3.
    EXPECT_NE(failure->target.find("\\starthour"), std::string::npos) << failure->target;
    EXPECT_EQ(readSetting(Setting::StartHour), "3");
}
