#pragma once
// A database-update view for programs without a window (the benchmark, the
// child the kill test runs): it shows nothing but the messages, each a line
// on standard error, and remembers that there was one.

#include "scanner/update/database_update.h"

#include <cstdio>
#include <string_view>

namespace testing_support {

class PrintingDatabaseView : public update::UpdateView {
public:
    void setUpdateRunning(bool) override {}
    void setProgress(int) override {}
    void pump() override {}
    bool cancelRequested() const override { return false; }
    void showLastUpdate(std::string_view) override {}
    void showMessage(update::UpdateMessage, std::string_view text) override
    {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        messageShown = true;
    }
    void updateinformation() override {}

    bool messageShown = false;
};

}  // namespace testing_support
