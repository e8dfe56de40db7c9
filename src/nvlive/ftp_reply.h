#pragma once
// Replies on the FTP control connection, read without trusting the server:
// where one reply ends in the received text, its three-digit code, and the
// port a passive-mode reply gives. Nothing here throws or reads past the
// text it is given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nvlive {

// A reply longer than this, one line or many, is not a reply.
inline constexpr std::size_t kMaxFtpReplySize = 64 * 1024;

// The length of the first whole reply at the start of text, with its last
// CR LF: one line "123 text", or a first line "123-text" and every line up
// to and including one that starts with "123 ". 0 while it is incomplete.
std::size_t ftpReplyLength(std::string_view text);

// The code of a reply: its first three characters when they are digits
// followed by a space, a hyphen or the end of the line; otherwise 0.
int ftpReplyCode(std::string_view reply);

// The port of a 227 reply: six numbers from 0 to 255 between "(" and ")",
// separated by commas, the last two giving the port. The four that name an
// address are checked and then ignored: data is fetched only from the host
// the control connection reached. No port for any other text, or port 0.
std::optional<std::uint16_t> ftpPassivePort(std::string_view reply);

}  // namespace nvlive
