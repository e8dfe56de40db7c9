/*
 * Points NORVANE_REGISTRY at a fresh file in its own temporary folder and calls
 * platform::closeRegistry whenever the registry variables it sets change.
 */
#include "support/temp_registry.h"

#include "platform/registry.h"

#include <cstdlib>

namespace testing_support {

// Members initialise in declaration order, so folder_ exists before file_ uses its path.
TempRegistry::TempRegistry(const std::string& readOnlyHives)
    : file_(folder_.path() / "registry.sqlite"), store_("NORVANE_REGISTRY", file_.string()),
      readOnly_("NORVANE_REGISTRY_READONLY", readOnlyHives)
{
    platform::closeRegistry();
}

TempRegistry::~TempRegistry()
{
    platform::closeRegistry();
}

void TempRegistry::reopen(const std::string& readOnlyHives)
{
    ::setenv("NORVANE_REGISTRY_READONLY", readOnlyHives.c_str(), 1);
    platform::closeRegistry();
}

}  // namespace testing_support
