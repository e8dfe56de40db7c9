#pragma once
// A registry store of its own for one test: NORVANE_REGISTRY names a file
// in a temporary folder while it lives, so that no test touches the user's
// store.

#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <string>

namespace testing_support {

class TempRegistry {
public:
    // readOnlyHives as NORVANE_REGISTRY_READONLY takes them ("HKLM"); empty:
    // every hive may be written.
    explicit TempRegistry(const std::string& readOnlyHives = {});
    ~TempRegistry();
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // Opens the same store again with other read-only hives.
    void reopen(const std::string& readOnlyHives);

private:
    TempFolder folder_;
    std::filesystem::path file_;
    ScopedEnvironment store_;
    ScopedEnvironment readOnly_;
};

}  // namespace testing_support
