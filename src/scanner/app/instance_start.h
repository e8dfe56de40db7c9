#pragma once
// What a start of the scanner does about the running instance: it becomes
// the running instance, or it brings the running instance's window forward
// and ends, or it says why it can do neither and ends with status 1.

#include <optional>

class SingleInstance;

// nullopt: this start is the running instance now and goes on; otherwise
// the status to end with. waitMs: how long a running instance that is
// still loading (not yet listening) is waited for.
[[nodiscard]] std::optional<int> claimOrBringForward(SingleInstance& instance, int waitMs);
