#pragma once
// What the results, quarantine and history pages ask before a click that
// cannot be undone, and the short line they show once a click is done.
// The pages' views word both in the current language.

#include <cstddef>

namespace response {

// A click whose files or records are gone for good once it has run.
enum class Question {
    DeleteFiles,        // results page: "Delete selected file"
    DeleteQuarantined,  // quarantine page: "Delete selected file"
    ClearHistory,       // recent scan page: "Clear Scan History"
};

// What a click did, for the status line of its page.
enum class ActionDone {
    Deleted,
    Quarantined,
    MarkedSafe,
    Restored,
    DeletedFromQuarantine,
    HistoryCleared,
};

class ActionFeedback {
public:
    virtual ~ActionFeedback() = default;
    // Yes and No, No the default; true for Yes.
    virtual bool confirm(Question question) = 0;
    // count: the files the click dealt with (none for a cleared history).
    virtual void showDone(ActionDone done, std::size_t count) = 0;
};

}  // namespace response
