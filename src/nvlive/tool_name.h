#pragma once
// File names that come from the network (a catalogue's "exe" field, the
// product record's download name) and the temporary names downloads are
// written under. A name from outside must stay a plain name in the
// application folder: anything that could lead elsewhere is refused, and so
// is a name that would replace one of the lists or records the programs
// keep there (a threat list of one digest would blind the scanner). The
// clean list comes only as "data.zip", which the installation checks.

#include <optional>
#include <string>
#include <string_view>

namespace nvlive {

enum class NameRefusal {
    Empty,          // nothing, or only "." and blanks
    Absolute,       // starts at a root ("/", "\")
    Separator,      // holds a folder separator
    ParentFolder,   // holds ".."
    Drive,          // names a drive or a stream ("c:", "a:b")
    ControlByte,    // holds a control byte (NUL, a line end, escape, DEL)
    LeadingDot,     // starts with "." (a hidden file the user never sees)
    ProtectedFile,  // names a list or record of the application folder
};

// Nullopt when name is a plain file name of the application folder.
std::optional<NameRefusal> checkToolName(std::string_view name);

// The message a refused item shows.
std::string refusalText(std::string_view name, NameRefusal refusal);
// Why, in a few words for the closing page ("it starts with a dot").
std::string refusalReason(NameRefusal refusal);

// The temporary download name of a file: day of the month, "tmp", seconds
// since midnight with their fraction, " _", the file name
// ("17tmp45678.13 _tool.exe"). millisecondsSinceMidnight is the clock's time.
std::string temporaryDownloadName(int dayOfMonth, long long millisecondsSinceMidnight, std::string_view fileName);

// The file name a temporary download name carries: everything after its
// first underscore ("my_tool.exe" from "17tmp1.5 _my_tool.exe").
std::string toolNameOfTemporary(std::string_view temporaryName);

}  // namespace nvlive
