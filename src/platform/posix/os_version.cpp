#include "platform/os_version.h"

namespace platform {

OsVersionInfo GetVersionExA()
{
    return OsVersionInfo{};  // Linux is no Windows platform
}

}  // namespace platform
