#include "scanner/datafiles/list_text.h"

#include "platform/crypto.h"
#include "scanner/datafiles/chunked_cipher.h"

#include <array>
#include <cstdint>

namespace datafiles {

namespace {

// How random bytes fare: 30 of the 256 byte values are control bytes no
// list holds, and 5 more are undefined in Windows-1252, so n random bytes
// pass with a chance of about (221/256)^n (being UTF-8 by chance adds
// little): 0.86 for one byte, 0.31 for 8, one in 110 for 32, one in 2.4
// million for 100, and never in practice for the thousand bytes and more
// of a real list. A list of a few bytes can thus be taken for text under a
// wrong password, but only after the padding of its final block fitted,
// which happens for one wrong password in about 256: an 8-byte list lets
// through about one wrong password in 2,000.

enum ByteKind : std::uint8_t {
    Text = 0,
    Control = 1,          // no text holds it
    UndefinedIn1252 = 2,  // no character in Windows-1252, but a part of some in UTF-8
};

constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (int c = 0; c < 0x20; ++c)
        kinds[c] = (c == '\t' || c == '\n' || c == '\r') ? Text : Control;
    kinds[0x7F] = Control;
    for (int c : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        kinds[c] = UndefinedIn1252;
    return kinds;
}();

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond
// U+10FFFF, no sequence cut short.
bool isUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        int more = 0;
        unsigned char low = 0x80;  // the range of the first continuation byte
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < more || *p < low || *p > high)
            return false;
        for (++p, --more; more > 0; ++p, --more)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

// The padding of a final block: 1 to 8 bytes, each holding their count.
std::size_t paddingLength(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    std::size_t count = static_cast<unsigned char>(bytes.back());
    if (count == 0 || count > platform::TripleDes112Key::kBlockSize || count > bytes.size())
        return 0;
    std::string_view tail = bytes.substr(bytes.size() - count);
    return tail.find_first_not_of(bytes.back()) == std::string_view::npos ? count : 0;
}

}  // namespace

std::size_t returnedPaddingLength(std::string_view plain)
{
    return plain.size() > kChunkLength && plain.size() % kChunkLength == 0 ? paddingLength(plain) : 0;
}

bool isListText(std::string_view plain)
{
    plain.remove_suffix(returnedPaddingLength(plain));
    // One pass gathering the kinds seen; a list is read whole at start-up,
    // so the common case, plain text, costs one table look-up a byte.
    std::uint8_t seen = 0;
    for (char c : plain)
        seen |= kByteKinds[static_cast<unsigned char>(c)];
    if (seen & Control)
        return false;
    return !(seen & UndefinedIn1252) || isUtf8(plain);
}

}  // namespace datafiles
