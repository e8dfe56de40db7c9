#include "nvlive/tool_name.h"

#include "platform/text.h"

#include <algorithm>
#include <array>

namespace nvlive {

namespace {

// The lists and records the scanner and LiveUpdate keep in the application
// folder: the clean, threat and safe lists, the update numbers and the
// journal that settles them after an interrupted update, the quarantine index, the threat history, the pending
// removals, LiveUpdate's inventory, and the language files (which the scanner reads from "lang", named here too should
// a folder ever put them beside the programs).
constexpr std::array<std::string_view, 19> kProtectedFiles{
    "data.sig",      "data2.sig",     "safe.sig",    "liveupdate3.txt", "liveupdate3.journal",
    "qrntfiles.sig", "threatlog.sig", "files.sig",   "liveupdate.txt",  "english.ini",
    "arabic.ini",    "dutch.ini",     "france.ini",  "italy.ini",       "poland.ini",
    "portugees.ini", "russia.ini",    "spanish.ini", "turkish.ini",
};
// What an installed folder delivers and records: "delivered.lst", "delivered.md5".
constexpr std::string_view kDeliveryRecords = "delivered.";

bool isControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The name as the file system takes it: Windows drops the blanks and dots
// that end a name, and names compare without regard to case.
std::string nameAsStored(std::string_view name)
{
    const std::size_t end = name.find_last_not_of(". ");
    return platform::lowerCase(end == std::string_view::npos ? std::string_view{} : name.substr(0, end + 1));
}

bool isProtectedFile(std::string_view name)
{
    const std::string stored = nameAsStored(name);
    return stored.starts_with(kDeliveryRecords)
        || std::find(kProtectedFiles.begin(), kProtectedFiles.end(), stored) != kProtectedFiles.end();
}

}  // namespace

std::optional<NameRefusal> checkToolName(std::string_view name)
{
    if (std::any_of(name.begin(), name.end(), isControlByte))
        return NameRefusal::ControlByte;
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
    if (name.starts_with('.'))
        return NameRefusal::LeadingDot;
    if (isProtectedFile(name))
        return NameRefusal::ProtectedFile;
    return std::nullopt;
}

std::string refusalReason(NameRefusal refusal)
{
    switch (refusal) {
    case NameRefusal::Empty:
        return "it is empty";
    case NameRefusal::Absolute:
        return "it is an absolute path";
    case NameRefusal::Separator:
        return "it contains a folder separator";
    case NameRefusal::ParentFolder:
        return "it contains \"..\"";
    case NameRefusal::Drive:
        return "it names a drive";
    case NameRefusal::ControlByte:
        return "it contains a control character";
    case NameRefusal::LeadingDot:
        return "it starts with a dot";
    case NameRefusal::ProtectedFile:
        return "it is one of the lists and records of the application folder";
    }
    return {};
}

std::string refusalText(std::string_view name, NameRefusal refusal)
{
    if (refusal == NameRefusal::ProtectedFile)
        return "The update names the file \"" + std::string(name)
            + "\", one of the lists and records of the application folder, which no update may replace.\r\nIt was "
              "not installed.";
    std::string shown(name);
    std::replace_if(shown.begin(), shown.end(), isControlByte, '?');
    return "The update names the file \"" + shown + "\", which is not a file of the application folder ("
        + refusalReason(refusal) + ").\r\nIt was not installed.";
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
