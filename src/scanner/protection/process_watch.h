#pragma once
// The process watch: every tick of Timer3 (250 ms) while protection is on,
// one pass compares the running programs with those seen before (List11)
// and checks each newly started program file against the threat list. A
// threat is ended, counted, written to the history and announced by the
// threat pop-up, which applies the threat policy to the file.
//
// Programs are followed by name: a second process of a name already known
// is not examined, and a name is examined again only after all its
// processes have ended and it starts anew. The first pass checks every
// running program.
//
// A pass lets window events run (once per known name while ended programs
// are forgotten, twice per threat), so a Timer3 tick can arrive inside a
// pass: it starts no second pass.

#include "scanner/engine/signature_lists.h"
#include "scanner/protection/process_array.h"
#include "scanner/protection/threat_popup_actions.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace protection {

class WatchView {
public:
    virtual ~WatchView() = default;
    // Lets pending window events run.
    virtual void pump() = 0;
    // Timer3 stops while a threat is handled and starts again after.
    virtual void stopTimer3() = 0;
    virtual void startTimer3() = 0;
    // ShowThreatPopup(name, digest, path, offerMarkSafe = true).
    virtual void ShowThreatPopup(const ThreatRecord& record, bool offerMarkSafe) = 0;
    // What could not be written while a threat was handled (the counter,
    // the history), for the user.
    virtual void tellFailure(std::string_view text) = 0;
};

class ProcessWatch {
public:
    // protectionOn: the Auto Protect flag, read at every tick.
    ProcessWatch(const engine::SignatureLists& lists, const bool& protectionOn, WatchView& view);

    // Runs the process array's initialisation; false when the running
    // processes cannot be listed, and the watch then never runs a pass.
    [[nodiscard]] bool initialise();

    // A tick of Timer3: one pass while protection is on.
    void Timer3_Timer();
    // One watch pass; nothing when a pass is already running.
    void CheckProcesses();

    // The names seen running, in the order they were learnt.
    const std::vector<std::string>& List11() const { return List11_; }

private:
    // Checks one name; true when it was a threat.
    bool checkName(const std::string& name);
    void learn(const std::string& name);

    const engine::SignatureLists& lists_;
    const bool& protectionOn_;
    WatchView& view_;
    clsSysInfo sysInfo_;
    bool initialised_ = false;
    std::vector<std::string> List11_;
    std::unordered_set<std::string> known_;  // the names of List11, for lookups
    bool baseline_ = false;
    bool passRunning_ = false;
};

}  // namespace protection
