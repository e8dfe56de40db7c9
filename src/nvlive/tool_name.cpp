#include "nvlive/tool_name.h"

namespace nvlive {

std::optional<NameRefusal> checkToolName(std::string_view name)
{
    if (name.find('\0') != std::string_view::npos)
        return NameRefusal::Nul;
    if (name.starts_with('/') || name.starts_with('\\'))
        return NameRefusal::Absolute;
    if (name.find_first_of("/\\") != std::string_view::npos)
        return NameRefusal::Separator;
    if (name.find("..") != std::string_view::npos)
        return NameRefusal::ParentFolder;
    if (name.find(':') != std::string_view::npos)
        return NameRefusal::Drive;
    // Windows drops the blanks and dots that end a name: "." and " " name the folder itself.
    if (name.find_first_not_of(". ") == std::string_view::npos)
        return NameRefusal::Empty;
    return std::nullopt;
}

std::string refusalText(std::string_view name, NameRefusal refusal)
{
    std::string why;
    switch (refusal) {
    case NameRefusal::Empty:
        why = "it is empty";
        break;
    case NameRefusal::Absolute:
        why = "it is an absolute path";
        break;
    case NameRefusal::Separator:
        why = "it contains a folder separator";
        break;
    case NameRefusal::ParentFolder:
        why = "it contains \"..\"";
        break;
    case NameRefusal::Drive:
        why = "it names a drive";
        break;
    case NameRefusal::Nul:
        why = "it contains a NUL character";
        break;
    }
    std::string shown(name);
    for (char& c : shown)
        if (c == '\0')
            c = '?';
    return "The update names the file \"" + shown + "\", which is not a file of the application folder (" + why
        + ").\r\nIt was not installed.";
}

std::string temporaryDownloadName(int dayOfMonth, long long millisecondsSinceMidnight, std::string_view fileName)
{
    const long long hundredths = millisecondsSinceMidnight / 10;
    std::string seconds = std::to_string(hundredths / 100);
    if (const long long fraction = hundredths % 100; fraction != 0) {
        seconds += '.';
        seconds += char('0' + fraction / 10);
        if (fraction % 10 != 0)
            seconds += char('0' + fraction % 10);
    }
    return std::to_string(dayOfMonth) + "tmp" + seconds + " _" + std::string(fileName);
}

std::string toolNameOfTemporary(std::string_view temporaryName)
{
    const std::size_t underscore = temporaryName.find('_');
    return underscore == std::string_view::npos ? std::string(temporaryName)
                                                : std::string(temporaryName.substr(underscore + 1));
}

}  // namespace nvlive
