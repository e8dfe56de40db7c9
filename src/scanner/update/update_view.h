#pragma once
// What the database update shows, implemented by the settings page and the
// main window, and faked by tests.

#include <string_view>

namespace update {

enum class UpdateMessage {
    UpToDate,           // no icon, as the design shows it
    ServerUnreachable,  // nothing was changed
    NotComplete,        // some of the update could not be applied or saved, or it was stopped
    ServerBehind,       // the server lists fewer pieces than were applied: those lists were left
};

class UpdateView {
public:
    virtual ~UpdateView() = default;
    // FreeLink15 disabled and pbar1 shown; or back again at the end.
    virtual void setUpdateRunning(bool running) = 0;
    // pbar1, 0 to 100.
    virtual void setProgress(int percent) = 0;
    // Lets the window handle its pending events.
    virtual void pump() = 0;
    // True once the user asked to stop the running check (its Cancel
    // button), read after each pump.
    virtual bool cancelRequested() const = 0;
    // Label30 of the main page.
    virtual void showLastUpdate(std::string_view date) = 0;
    virtual void showMessage(UpdateMessage kind, std::string_view text) = 0;
    // The information panel of the main page, read again.
    virtual void updateinformation() = 0;
};

}  // namespace update
