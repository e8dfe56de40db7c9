#include "platform/version_info.h"

namespace platform {

std::uint32_t GetFileVersionInfoSizeA(std::string_view)
{
    return 0;
}

bool GetFileVersionInfoA(std::string_view, std::uint32_t, void*)
{
    return false;
}

}  // namespace platform
