#pragma once
// The numbers of the newest list pieces: the server list "/updates3.txt"
// and its copy "liveupdate3.txt" saved after the last update. Each holds
// the number of the newest clean-list piece, "|", and the number of the
// newest threat-list piece; what follows the second number's digits is
// ignored.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace update {

struct PieceNumbers {
    long clean = 0;
    long threat = 0;

    bool operator==(const PieceNumbers&) const = default;
};

// Piece numbers above this are no list's: a server list claiming more is
// taken for garbage.
inline constexpr long kMaxPieceNumber = 1'000'000'000;

// The most of "liveupdate3.txt" that is read: both the check and the
// journal's reconciling read it, and must agree on what is too large.
inline constexpr std::size_t kMaxSavedListBytes = 64 * 1024;

// The server's numbers; nullopt unless both fields start with a number
// (after blanks) of at most kMaxPieceNumber.
std::optional<PieceNumbers> parseServerList(std::string_view text);
// The saved numbers: a field without a number (or a missing file) counts as 0.
PieceNumbers parseSavedList(std::string_view text);
// The saved list as it is written: "14|7" and a line break (CR LF).
std::string savedListText(const PieceNumbers& numbers);

}  // namespace update
