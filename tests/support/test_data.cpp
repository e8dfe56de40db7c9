#include "support/test_data.h"

namespace testing_support {

std::filesystem::path testDataFolder()
{
    // The build names the folder, so a test binary finds it from anywhere.
    return NORVANE_TEST_DATA_DIR;
}

}  // namespace testing_support
