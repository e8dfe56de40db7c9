/*
 * Lists the modules of running processes and scans them. ListProcessModules fills List4, a
 * parallel list of read paths and each process's main module. startsecuritycheck runs that listing
 * off the window thread, then gives the scan loop per-index callbacks for the processor-use text
 * and the read path.
 */
#include "scanner/engine/process_scan.h"

#include "platform/text.h"
#include "scanner/engine/pumped_wait.h"

#include <charconv>

namespace engine {

MainModules ListProcessModules(std::vector<std::string>& list, std::vector<std::string>* readPaths)
{
    list.clear();
    if (readPaths)
        readPaths->clear();
    MainModules processes;
    for (platform::ProcessId id : platform::EnumProcesses()) {
        auto modules = platform::processModules(id, kModulesPerProcess);
        if (!modules || modules->paths.empty())
            continue;
        // The main module is copied here, before the loop below moves the paths out.
        processes.emplace_back(id, modules->paths.front());
        for (std::size_t i = 0; i < modules->paths.size(); ++i) {
            if (platform::trimSpaces(modules->paths[i]).empty())
                continue;
            list.push_back(std::move(modules->paths[i]));
            // Only the main module can carry a deleted image; every other entry gets an empty
            // path, so readPaths stays index-aligned with list.
            if (readPaths)
                readPaths->push_back(i == 0 ? modules->deletedImage : std::string{});
        }
    }
    return processes;
}

std::string cpuuse(const MainModules& processes, std::string_view entry)
{
    double percent = 0;
    for (const auto& [id, mainModule] : processes) {
        if (platform::equalsIgnoringCase(mainModule, entry))
            percent += platform::processorUsePercent(id).value_or(0.0);
    }
    // Written the same whatever the user's locale: "12.50".
    char text[32];
    // Two matching processes at 10 and 15 percent give 25 / 2, written "12.50"; a conversion error
    // yields "0.00".
    auto [end, error] = std::to_chars(std::begin(text), std::end(text), percent / 2, std::chars_format::fixed, 2);
    return error == std::errc{} ? std::string(text, end) : std::string("0.00");
}

ProcessScan::ProcessScan(ScanLoop& loop, ScanView& view) : loop_(loop), view_(view) {}

void ProcessScan::startsecuritycheck()
{
    loop_.Text5.clear();
    processes_ = whilePumping(view_, [this] { return ListProcessModules(List4, &readPaths_); });

    SourceRun run;
    run.source = ScanSource::Process;
    run.sourceDetail = [this](std::size_t index) { return cpuuse(processes_, List4[index]); };
    run.readPath = [this](std::size_t index) { return readPaths_[index]; };
    loop_.scanlist(run, List4);
}

}  // namespace engine
