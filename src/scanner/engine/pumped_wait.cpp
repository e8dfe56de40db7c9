/*
 * Runs a folder search on a worker thread while the window thread keeps pumping. The worker's
 * helper callbacks only queue closures, which the window thread drains and runs, so the caller's
 * callbacks never run on the worker.
 */
#include "scanner/engine/pumped_wait.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

void findfilesWhilePumping(clsdirsearch& search, const std::string& folder, std::string_view masks, ScanView& view)
{
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> events;
    bool done = false;
    auto post = [&](std::function<void()> event) {
        {
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        }
        posted.notify_one();
    };

    // The helper searches with a copy whose events are posted back here.
    clsdirsearch helper;
    helper.searchinsubfolders = search.searchinsubfolders;
    // The strings are captured by value because the worker's arguments are gone by the time the
    // closure runs.
    if (search.searching)
        helper.searching = [&](const std::string& where) { post([&search, where] { search.searching(where); }); };
    if (search.found)
        helper.found = [&](const std::string& where, const std::string& name) {
            post([&search, where, name] { search.found(where, name); });
        };
    std::thread worker([&] {
        helper.findfiles(folder, masks);
        std::lock_guard lock(mutex);
        done = true;
        posted.notify_one();
    });

    std::unique_lock lock(mutex);
    for (;;) {
        posted.wait_for(lock, kPumpInterval, [&] { return done || !events.empty(); });
        std::deque<std::function<void()>> ready;
        // Swapping empties the queue under the lock, so the events run unlocked and the worker can
        // keep posting meanwhile.
        ready.swap(events);
        const bool finished = done;
        lock.unlock();
        for (auto& event : ready) {
            event();
            view.pump();
        }
        if (ready.empty())
            view.pump();
        lock.lock();
        // Stop only once the worker had finished before this drain and nothing arrived since.
        if (finished && events.empty())
            break;
    }
    lock.unlock();
    worker.join();
}

}  // namespace engine
