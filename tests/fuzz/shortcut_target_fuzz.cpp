// Feeds arbitrary bytes to the shortcut reader as a whole file and cut
// short, and checks that what it reads lies within the file.

#include "scanner/protection/shortcut_target.h"

#include <cstdlib>
#include <string_view>

namespace {

void check(std::string_view bytes)
{
    const protection::ShortcutTarget target = protection::readShortcut(bytes);
    if (target.localBasePath.size() > protection::kMaxBasePathBytes || target.localBasePath.size() > bytes.size())
        std::abort();
    if (target.gap && !target.localBasePath.empty())
        std::abort();
    if (!target.gap && !target.cutShort && bytes.find(target.localBasePath + '\0') == std::string_view::npos)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    check(bytes.substr(0, size / 2));
    return 0;
}
