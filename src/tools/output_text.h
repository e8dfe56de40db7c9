#pragma once
// Names as the command-line scanner writes them. A file name may hold any
// byte but "/" and NUL: control characters that would drive the terminal,
// and bytes that are not UTF-8.

#include <string>
#include <string_view>

namespace tools {

// For the terminal: control characters (C0, DEL, C1) and bytes that are not
// UTF-8 are shown as \xNN (C1 characters as \u0080 to \u009F); all else as
// it is.
std::string printable(std::string_view text);

// A JSON string (quotes included) that any parser accepts: bytes that are
// not UTF-8 become U+FFFD, so the text alone may be lossy; see hexBytes.
std::string jsonString(std::string_view text);

// Two lower-case hex digits a byte: the exact form of a name that is not UTF-8.
std::string hexBytes(std::string_view text);

}  // namespace tools
