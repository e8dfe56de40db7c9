#pragma once
// A scan view that records what the loop shows, and a lookup service that
// answers from a script, for tests of the scan loop.

#include "scanner/engine/lookup.h"
#include "scanner/engine/scan_view.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class RecordingView : public engine::ScanView {
public:
    void setLabel(std::string_view control, std::string_view text) override
    {
        labels[std::string(control)] = std::string(text);
        labelHistory.push_back(std::string(control) + "=" + std::string(text));
    }
    void setProgressMaximum(int maximum) override { progressMaximum = maximum; }
    void setProgress(int value) override { progress.push_back(value); }
    void addResultRow(const engine::ResultRow& row) override { rows.push_back(row); }
    void setAreaThreats(engine::ScanArea area, int count) override { areas[area] = count; }
    void pump() override
    {
        ++pumps;
        if (onPump)
            onPump(pumps);
    }
    void showMessage(std::string_view title, std::string_view text) override
    {
        messages.push_back(std::string(title) + ": " + std::string(text));
    }

    std::map<std::string, std::string> labels;
    std::vector<std::string> labelHistory;
    int progressMaximum = -1;
    std::vector<int> progress;
    std::vector<engine::ResultRow> rows;
    std::map<engine::ScanArea, int> areas;
    int pumps = 0;
    std::vector<std::string> messages;  // "title: text"
    // Runs on every pump with its count: a test clicks Cancel from here.
    std::function<void(int)> onPump;
};

class ScriptedLookup : public engine::LookupService {
public:
    bool isconnected() override { return connected; }
    std::string requestBatch(std::string_view batchText) override
    {
        batches.emplace_back(batchText);
        return answer ? answer(batchText) : std::string{};
    }

    bool connected = true;
    std::vector<std::string> batches;
    std::function<std::string(std::string_view)> answer;
};

}  // namespace testing_support
