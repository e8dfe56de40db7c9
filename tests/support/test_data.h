#pragma once
// The reference files the tests compare against, kept in tests/data.

#include <filesystem>

namespace testing_support {

// The folder tests/data of the source tree (read it, never write to it).
std::filesystem::path testDataFolder();

}  // namespace testing_support
