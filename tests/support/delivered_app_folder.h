#pragma once
// An application folder of the test's own, holding what a fresh build
// delivers (the language files and the two enciphered lists), set as
// NORVANE_APP_DIR while it lives.

#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <string_view>

namespace testing_support {

class DeliveredAppFolder {
public:
    DeliveredAppFolder();

    const std::filesystem::path& path() const { return app_; }
    void remove(std::string_view fileName) const;

private:
    TempFolder temp_;
    std::filesystem::path app_;
    ScopedEnvironment environment_;
};

}  // namespace testing_support
