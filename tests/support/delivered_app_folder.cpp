/*
 * Builds a private application folder from the delivered files of the build named by
 * NORVANE_APP_BIN. temp_ is declared before app_ and environment_, so it exists when their
 * initializers use its path. The language files and both signature files are copied in.
 */
#include "support/delivered_app_folder.h"

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

fs::path deliveredFolder()
{
    // ctest sets the folder of the built application.
    const char* bin = std::getenv("NORVANE_APP_BIN");
    if (bin == nullptr)
        throw std::runtime_error("NORVANE_APP_BIN is not set: run the tests through ctest");
    return bin;
}

}  // namespace

DeliveredAppFolder::DeliveredAppFolder()
    : app_(temp_.path() / "app"), environment_("NORVANE_APP_DIR", (temp_.path() / "app").string())
{
    fs::path delivered = deliveredFolder();
    // copy_file throws if the target exists, which a fresh temporary folder rules out.
    fs::create_directories(app_);
    fs::copy(delivered / "lang", app_ / "lang", fs::copy_options::recursive);
    fs::copy_file(delivered / "data.sig", app_ / "data.sig");
    fs::copy_file(delivered / "data2.sig", app_ / "data2.sig");
}

void DeliveredAppFolder::remove(std::string_view fileName) const
{
    fs::remove(app_ / fileName);
}

}  // namespace testing_support
