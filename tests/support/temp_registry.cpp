#include "support/temp_registry.h"

#include "platform/registry.h"

#include <cstdlib>

namespace testing_support {

TempRegistry::TempRegistry(const char* readOnlyHives)
    : file_(folder_.path() / "registry.sqlite"),
      store_("NORVANE_REGISTRY", file_.c_str()),
      readOnly_("NORVANE_REGISTRY_READONLY", readOnlyHives)
{
    platform::closeRegistry();
}

TempRegistry::~TempRegistry()
{
    platform::closeRegistry();
}

void TempRegistry::reopen(const char* readOnlyHives)
{
    if (readOnlyHives)
        ::setenv("NORVANE_REGISTRY_READONLY", readOnlyHives, 1);
    else
        ::unsetenv("NORVANE_REGISTRY_READONLY");
    platform::closeRegistry();
}

}  // namespace testing_support
