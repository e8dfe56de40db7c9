/*
 * Turns stored Windows paths into the POSIX paths a window shows. A path that still resolves is
 * shown as found; a missing one is shown as its mapped folder plus its stored name.
 */
#include "scanner/windows/shown_path.h"

#include "controls/text_conversion.h"
#include "platform/files.h"

namespace shown {

namespace {

bool hasDrive(std::string_view windowsPath)
{
    // A drive is an ASCII letter followed by a colon.
    return windowsPath.size() >= 2 && windowsPath[1] == ':'
        && ((windowsPath[0] >= 'a' && windowsPath[0] <= 'z') || (windowsPath[0] >= 'A' && windowsPath[0] <= 'Z'));
}

}  // namespace

QString path(std::string_view windowsPath)
{
    if (!hasDrive(windowsPath))
        return controls::toQString(windowsPath);
    if (const std::optional<std::filesystem::path> found = platform::resolvePath(windowsPath))
        return controls::toQString(found->string());
    // Gone (deleted, quarantined): its folder as it is, its name as stored.
    const std::size_t cut = windowsPath.find_last_of('\\');
    if (cut == std::string_view::npos)
        return controls::toQString(windowsPath);
    const std::optional<std::filesystem::path> folder = platform::mapPath(windowsPath.substr(0, cut + 1));
    if (!folder)
        return controls::toQString(windowsPath);
    return controls::toQString((*folder / platform::posixNameOf(windowsPath.substr(cut + 1))).string());
}

QString name(std::string_view fileName, const QString& shownPath)
{
    const QString stored = controls::toQString(fileName);
    const QString last = shownPath.section('/', -1);
    // A name equal to the path's last part but for case takes that part's case.
    return last.compare(stored, Qt::CaseInsensitive) == 0 ? last : stored;
}

}  // namespace shown
