#pragma once
// Work that may take long (a network request, a slow folder) runs on a
// helper thread while the window thread keeps letting its events run, so
// that the window never stops answering during a scan.

#include "scanner/engine/scan_view.h"

#include <chrono>
#include <future>
#include <string_view>
#include <utility>

namespace engine {

// How long the window thread waits at most between two turns of its events.
inline constexpr auto kPumpInterval = std::chrono::milliseconds(20);

// The result of work, run on a helper thread; view.pump() runs at least
// every kPumpInterval until it is there.
template <class Work>
auto whilePumping(ScanView& view, Work&& work)
{
    auto result = std::async(std::launch::async, std::forward<Work>(work));
    while (result.wait_for(kPumpInterval) != std::future_status::ready)
        view.pump();
    return result.get();
}

}  // namespace engine
