#pragma once
// The process watch: every tick of Timer3 (250 ms) while protection is on,
// one pass lists the running processes and judges the program file of each
// new one against the threat list. A threat is ended, counted, written to
// the history and announced by the threat pop-up, which applies the threat
// policy to the file.
//
// Programs are judged by their file, never by their name: a file is known
// by its identity (device, inode, size, change time), read through the
// process itself (so deleted and memory files and paths of any length are
// read too), and digested once; the verdicts are kept for the files seen
// lately, and for every listed file for as long as it stays listed. So a
// listed file is a threat under any name, an unlisted one never is, and a
// new process of a file found listed before is ended at the next pass (a
// program restarted in a loop). For the dynamic loader, shells, python3,
// perl and Wine, the file their command line runs is judged as well.
//
// Ending is by process and file, never by name: only the processes whose
// program (or script) is the listed file, each checked again just before
// the signal (same start time, same program file).
//
// Digests are made on worker threads (program_digests.h): a pass never
// reads a file, so a large or slow file never delays the next pass; its
// processes are judged when its digest is done. A program that ends within
// one pass can therefore run to its end: a watch that looks four times a
// second cannot stop what lives shorter than that.
//
// A file is announced once while its processes run: a second process of
// it, started while the first still runs, is ended without a second pop-up,
// and a new start after all of them ended is announced again. Every
// process is ended before any announcement, so nothing the announcement
// shows delays an ending.
//
// A pass lets window events run once, after listing, so a Timer3 tick can
// arrive inside a pass: it starts no second pass.

#include "scanner/engine/signature_lists.h"
#include "scanner/protection/interpreted_file.h"
#include "scanner/protection/process_array.h"
#include "scanner/protection/program_digests.h"
#include "scanner/protection/threat_popup_actions.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace protection {

class WatchView {
public:
    virtual ~WatchView() = default;
    // Lets pending window events run.
    virtual void pump() = 0;
    // Timer3 stops while a threat is announced and starts again after.
    virtual void stopTimer3() = 0;
    virtual void startTimer3() = 0;
    // ShowThreatPopup(name, digest, path, offerMarkSafe = true).
    virtual void ShowThreatPopup(const ThreatRecord& record, bool offerMarkSafe) = 0;
    // What could not be written while a threat was handled (the counter,
    // the history), for the user.
    virtual void tellFailure(std::string_view text) = 0;
    // Called on a worker's thread when a digest is done: the window then
    // calls ProcessWatch::digestsDone() on its own thread.
    virtual void digestDone() {}
};

class ProcessWatch {
public:
    // Verdicts kept for files no running process has: beyond this many,
    // those not seen in the last pass are forgotten (listed files never).
    static constexpr std::size_t kMaxKeptFiles = 4096;

    // protectionOn: the Auto Protect flag, read at every tick.
    ProcessWatch(const engine::SignatureLists& lists, const bool& protectionOn, WatchView& view);

    // Runs the process array's initialisation; false when the running
    // processes cannot be listed, and the watch then never runs a pass.
    [[nodiscard]] bool initialise();

    // A tick of Timer3: one pass while protection is on.
    void Timer3_Timer();
    // One watch pass; nothing when a pass is already running.
    void CheckProcesses();
    // A digest is done: while protection is on, a pass judges the
    // processes that waited for it at once.
    void digestsDone();

    // Whether digests asked for are still being made (their processes are
    // judged by the pass after); a file larger than
    // ProgramDigests::kLargeFileBytes is digested in the background and
    // does not count.
    bool digestsPending() const { return digests_.busy(); }

    // The names of the programs running, in the order they were learnt.
    const std::vector<std::string>& List11() const { return List11_; }

private:
    enum class Judgement { Waiting, Clean, Threat };
    struct FileVerdict {
        bool pending = true;
        bool read = false;       // false after a failed read, until asked again through another path
        std::string failedPath;  // the path whose read failed
        std::string digest;
        bool listed = false;  // the verdict of the digest under listSizes_
        unsigned lastPass = 0;
    };
    // What the watch knows of one process.
    struct SeenProcess {
        std::uint64_t startTime = 0;
        std::optional<platform::FileKey> program;
        std::optional<platform::FileKey> script;  // the file an interpreter runs
        InterpretedFile scriptFile;
        unsigned lastPass = 0;
    };
    // A listed file found running in this pass.
    struct FoundThreat {
        platform::FileKey key;
        ThreatRecord record;
    };

    void takeDigests();
    // The file is read, when it has to be, through the process's program
    // link, or the script's path when one is given.
    Judgement judge(const platform::FileKey& key, platform::ProcessId id, const std::string* scriptPath);
    bool isThreat(const std::string& digest) const;
    void followLists();
    void forgetFiles();
    SeenProcess& see(const platform::NamedProcess& process);
    void noteThreat(std::vector<FoundThreat>& found, const platform::FileKey& key, ThreatRecord record);
    void learnNames();
    void announce(const ThreatRecord& record);

    const engine::SignatureLists& lists_;
    const bool& protectionOn_;
    WatchView& view_;
    clsSysInfo sysInfo_;
    ProgramDigests digests_;
    bool initialised_ = false;
    // List11: the names of the running programs.
    std::vector<std::string> List11_;
    std::unordered_set<std::string> known_;  // the names of List11, for lookups
    std::unordered_map<platform::FileKey, FileVerdict, platform::FileKeyHash> files_;
    std::unordered_map<platform::ProcessId, SeenProcess> processes_;
    // Listed files announced and still running.
    std::unordered_set<platform::FileKey, platform::FileKeyHash> announced_;
    // The sizes of the threat and safe lists the verdicts were made under:
    // the lists only grow or are read anew.
    std::pair<std::size_t, std::size_t> listSizes_{0, 0};
    unsigned passes_ = 0;
    bool baseline_ = false;
    bool passRunning_ = false;
};

}  // namespace protection
