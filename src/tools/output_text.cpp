/*
 * Turns a name that may hold any bytes into a terminal-safe line, a JSON string, or lossless hex.
 * printable and jsonString both walk the input one UTF-8 sequence at a time with
 * platform::utf8SequenceLength; a length of zero means the lead byte starts no valid sequence, and
 * that byte is consumed alone, so the walk always advances. printable escapes C0, DEL, C1 and
 * invalid bytes, keeping other characters. jsonString escapes quote, backslash, C0 and DEL, and
 * replaces each invalid byte with U+FFFD. hexBytes writes every byte as two hex digits.
 */
#include "tools/output_text.h"

#include "platform/text.h"

#include <cstdio>

namespace tools {

namespace {

void appendEscaped(std::string& out, const char* format, unsigned value)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

// U+0080 to U+009F, the C1 controls, in UTF-8.
bool isC1Control(std::string_view sequence)
{
    return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2
        && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

}  // namespace

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = platform::utf8SequenceLength(text);
        const auto lead = static_cast<unsigned char>(text[0]);
        // Example: the bytes 0x1B, 'A', 0xFF become "\x1b", "A", "\xff"; 0x1B is an escape
        // character and 0xFF starts no valid sequence.
        if (length == 0 || lead < 0x20 || lead == 0x7F) {
            appendEscaped(out, "\\x%02x", lead);
            text.remove_prefix(1);
            continue;
        }
        const std::string_view sequence = text.substr(0, length);
        if (isC1Control(sequence))
            appendEscaped(out, "\\u%04x", static_cast<unsigned char>(sequence[1]));
        else
            out += sequence;
        text.remove_prefix(length);
    }
    return out;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    while (!text.empty()) {
        const std::size_t length = platform::utf8SequenceLength(text);
        const auto lead = static_cast<unsigned char>(text[0]);
        if (length == 0) {
            // Each invalid byte becomes one replacement character, so the JSON stays valid but the
            // original bytes are lost.
            out += "\xEF\xBF\xBD";  // U+FFFD
            text.remove_prefix(1);
            continue;
        }
        if (lead == '"' || lead == '\\') {
            out += '\\';
            out += static_cast<char>(lead);
        } else if (lead < 0x20 || lead == 0x7F) {
            appendEscaped(out, "\\u%04x", lead);
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return out + "\"";
}

std::string hexBytes(std::string_view text)
{
    // Example: the byte 0xE9 gives 'e' from its high nibble and '9' from its low one.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

}  // namespace tools
