#pragma once
// The schedule page: the choices it shows, read from the store, and what
// Save writes. The page shows a stored hour or minute only when its list
// holds that text, so a stored minute "0" shows no selection.

#include "platform/write_failure.h"

#include <array>
#include <ctime>
#include <optional>
#include <string>

namespace shell {

struct ScheduleChoices {
    std::string hour;                // Combo2's text; empty: none selected
    std::string minute;              // Combo3's text
    std::optional<int> period;       // 1 once, 2 weekly, 3 monthly (Option2 to Option4)
    std::array<bool, 7> weekdays{};  // Monday to Sunday
    bool everyDay = false;
    bool shutdown = false;
    std::optional<int> scanMode;  // 1 quick (Option5), 2 smart (Option6)
    bool runMissed = false;
};

ScheduleChoices readSchedulePage();

// Stores the choices in the page's order and notes now as the moment the
// schedule was saved. Every value is written even when one fails; the
// first failure is given.
[[nodiscard]] std::optional<platform::WriteFailure> saveSchedulePage(const ScheduleChoices& choices, std::time_t now);

}  // namespace shell
