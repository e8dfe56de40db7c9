#pragma once
// Sets an environment variable for one test and puts the previous value
// back afterwards.

#include <optional>
#include <string>

namespace testing_support {

class ScopedEnvironment {
public:
    // A null value unsets the variable.
    ScopedEnvironment(std::string name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace testing_support
