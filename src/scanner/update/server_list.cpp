/*
 * Parses and writes the two-number "clean|threat" text shared by the server list and the saved
 * list. Both parsers split at the first '|', and the threat field ends at the next '|'. The server
 * list needs both fields to hold a number; the saved list takes 0 for either one that is missing.
 */
#include "scanner/update/server_list.h"

#include <charconv>

namespace update {

namespace {

// The number at the start of a field, after blanks; nullopt when there is
// none or it is out of range.
std::optional<long> leadingNumber(std::string_view field)
{
    // With only blanks, find_first_not_of gives npos, and the min clamps it so the field becomes
    // empty.
    field.remove_prefix(std::min(field.find_first_not_of(" \t"), field.size()));
    long number = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    // A leading '-' parses, so negatives are rejected here. Digits followed by other text pass: "
    // 14abc" gives 14.
    if (error != std::errc() || end == field.data() || number < 0 || number > kMaxPieceNumber)
        return std::nullopt;
    return number;
}

struct Fields {
    std::string_view clean;
    std::optional<std::string_view> threat;
};

Fields fieldsOf(std::string_view text)
{
    std::size_t bar = text.find('|');
    if (bar == std::string_view::npos)
        return {text, std::nullopt};
    std::string_view rest = text.substr(bar + 1);
    // For "14|7|x" the threat field is "7". For "14|" it is empty, which leadingNumber rejects.
    return {text.substr(0, bar), rest.substr(0, rest.find('|'))};
}

}  // namespace

std::optional<PieceNumbers> parseServerList(std::string_view text)
{
    Fields fields = fieldsOf(text);
    if (!fields.threat)
        return std::nullopt;
    auto clean = leadingNumber(fields.clean);
    auto threat = leadingNumber(*fields.threat);
    if (!clean || !threat)
        return std::nullopt;
    return PieceNumbers{*clean, *threat};
}

PieceNumbers parseSavedList(std::string_view text)
{
    Fields fields = fieldsOf(text);
    // "14" alone gives {14, 0}.
    return {leadingNumber(fields.clean).value_or(0), fields.threat ? leadingNumber(*fields.threat).value_or(0) : 0};
}

std::string savedListText(const PieceNumbers& numbers)
{
    return std::to_string(numbers.clean) + "|" + std::to_string(numbers.threat) + "\r\n";
}

}  // namespace update
