#include "scanner/protection/process_watch.h"

#include "platform/files.h"
#include "platform/text.h"
#include "platform/write_failure.h"
#include "scanner/engine/file_identity.h"
#include "scanner/response/history.h"
#include "scanner/response/threat_handler.h"
#include "scanner/shell/language_keys.h"
#include "scanner/shell/settings.h"

#include <algorithm>

namespace protection {

namespace {

bool isBlank(std::string_view name)
{
    return platform::trimSpaces(name).empty();
}

}  // namespace

ProcessWatch::ProcessWatch(const engine::SignatureLists& lists, const bool& protectionOn, WatchView& view)
    : lists_(lists), protectionOn_(protectionOn), view_(view)
{
}

bool ProcessWatch::initialise()
{
    initialised_ = sysInfo_.Initialise();
    return initialised_;
}

void ProcessWatch::Timer3_Timer()
{
    if (protectionOn_)
        CheckProcesses();
}

void ProcessWatch::learn(const std::string& name)
{
    if (!isBlank(name) && known_.insert(name).second)
        List11_.push_back(name);
}

void ProcessWatch::CheckProcesses()
{
    if (!initialised_ || passRunning_)
        return;
    passRunning_ = true;
    sysInfo_.LoadProcessArray();
    const int count = sysInfo_.iProcessCount;

    if (List11_.empty()) {
        // A name shared by several processes is checked once: a second
        // check would find what the first found.
        for (int row = 1; row < count; ++row) {
            const std::string name = sysInfo_.sProcessInfo(row, 1);
            if (known_.contains(name))
                continue;
            checkName(name);
            learn(name);
        }
    } else {
        // Sorted, so that each known name is looked up without a set
        // built anew four times a second.
        std::vector<std::string> running;
        running.reserve(static_cast<std::size_t>(count));
        for (int row = 1; row < count; ++row)
            running.push_back(sysInfo_.sProcessInfo(row, 1));
        std::sort(running.begin(), running.end());
        // Ended programs are forgotten, last entry first.
        for (std::size_t i = List11_.size(); i-- > 0;) {
            view_.pump();
            if (i < List11_.size() && !std::binary_search(running.begin(), running.end(), List11_[i])) {
                known_.erase(List11_[i]);
                List11_.erase(List11_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        for (int row = 1; row < count; ++row) {
            const std::string name = sysInfo_.sProcessInfo(row, 1);
            if (known_.contains(name) || isBlank(name))
                continue;
            learn(name);
            if (baseline_) {
                view_.stopTimer3();
                checkName(name);
                view_.startTimer3();
            }
        }
    }
    baseline_ = true;
    passRunning_ = false;
}

bool ProcessWatch::checkName(const std::string& name)
{
    const RunningProgram program = IsApplicationRunning(name);
    if (program.path.empty())
        return false;
    const std::string digest = platform::lowerCase(engine::GetFileMD5HashCode(program.image, 0));
    if (digest.empty() || !engine::sigcontains(lists_.threatSigs, digest)
        || engine::sigcontains(lists_.safeSigs, digest))
        return false;

    response::endProcesses(name);
    view_.pump();
    view_.pump();
    std::vector<platform::WriteFailure> failures;
    if (auto failure = shell::storeSetting(shell::Setting::Threats,
                                           std::to_string(shell::readSettingNumber(shell::Setting::Threats) + 1)))
        failures.push_back(*failure);
    if (!response::AppendHistory(name, platform::lowerCase(program.path)))
        failures.push_back({response::historyFile(), platform::lastFileErrorText()});
    if (!failures.empty()) {
        std::string text = shell::windowTextOrEnglish("303") + "\n" + program.path;
        for (const platform::WriteFailure& failure : failures)
            text += "\n" + failure.text();
        view_.tellFailure(text);
    }
    // The pop-up acts on the file by the path it has: a lower-cased path
    // could name another file on a file system that tells case apart.
    view_.ShowThreatPopup({name, digest, program.path}, true);
    return true;
}

}  // namespace protection
