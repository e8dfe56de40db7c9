#include "scanner/engine/digest_index.h"

#include "platform/memory.h"

#include <cstring>

namespace engine {

namespace {

// Value of a lower-case hex digit, or 16 for any other byte.
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(16);
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    return table;
}();

constexpr std::size_t kMinimumSlots = 16;
// A digest as text: 32 lower-case hex digits.
constexpr std::size_t kDigestHexLength = 32;

std::uint32_t tagOf(std::uint64_t hash)
{
    return static_cast<std::uint32_t>(hash >> 32);
}

std::size_t positionOf(std::uint64_t slot)
{
    return static_cast<std::size_t>(slot & 0xFFFFFFFFu) - 1;
}

}  // namespace

std::optional<DigestIndex::Key> DigestIndex::keyOf(std::string_view hex)
{
    if (hex.size() != kDigestHexLength)
        return std::nullopt;
    Key key{0, 0};
    for (std::size_t i = 0; i < kDigestHexLength; ++i) {
        std::uint8_t v = kHexValue[static_cast<unsigned char>(hex[i])];
        if (v > 15)
            return std::nullopt;
        key[i / 16] = (key[i / 16] << 4) | v;
    }
    return key;
}

std::uint64_t DigestIndex::hashOf(const Key& key)
{
    // Digests are uniform, but the windows that straddle two digests or
    // repeat a pattern are not: mix both halves.
    std::uint64_t h = (key[0] ^ (key[1] * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

void DigestIndex::clear()
{
    slots_.clear();
    slots_.shrink_to_fit();
    size_ = 0;
}

void DigestIndex::reserve(std::size_t count, const char* text)
{
    std::size_t wanted = kMinimumSlots;
    while (wanted < count * 2)
        wanted *= 2;
    if (wanted <= slots_.size())
        return;
    std::vector<std::uint64_t> old;
    platform::resizeInLargePages(old, wanted);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint64_t held : old) {
        if (held == 0)
            continue;
        const auto key = keyOf(std::string_view(text + positionOf(held), kDigestHexLength));
        std::size_t slot = static_cast<std::size_t>(hashOf(*key)) & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = held;
    }
}

void DigestIndex::insert(const Key& key, std::size_t position, const char* text)
{
    if ((size_ + 1) * 2 > slots_.size())
        reserve(size_ + 1, text);
    const std::uint64_t hash = hashOf(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t held = slots_[slot];
        if (held == 0) {
            slots_[slot] = (std::uint64_t{tagOf(hash)} << 32) | (position + 1);
            ++size_;
            return;
        }
        if (tagOf(held) == tagOf(hash) && std::memcmp(text + positionOf(held), text + position, kDigestHexLength) == 0)
            return;
    }
}

bool DigestIndex::contains(const Key& key, std::string_view digest, const char* text) const
{
    if (slots_.empty())
        return false;
    const std::uint64_t hash = hashOf(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t held = slots_[slot];
        if (held == 0)
            return false;
        if (tagOf(held) == tagOf(hash) && std::memcmp(text + positionOf(held), digest.data(), kDigestHexLength) == 0)
            return true;
    }
}

std::optional<DigestIndex> DigestIndex::fromTable(std::vector<std::uint64_t> table, std::size_t textSize)
{
    if (table.size() < kMinimumSlots || (table.size() & (table.size() - 1)) != 0)
        return std::nullopt;
    DigestIndex index;
    for (std::uint64_t slot : table) {
        if (slot == 0)
            continue;
        // A position of zero would read before the text; one past its end, after it.
        if ((slot & 0xFFFFFFFFu) == 0 || positionOf(slot) + kDigestHexLength > textSize)
            return std::nullopt;
        ++index.size_;
    }
    if (index.size_ == table.size())
        return std::nullopt;  // a lookup of a missing key would never end
    index.slots_ = std::move(table);
    return index;
}

std::uint64_t DigestIndex::layout()
{
    // Linear probing from hashOf, slots of hash bits and text position, zero
    // as the free mark; bump the first number when that changes.
    std::uint64_t signature = 2;
    for (std::uint64_t i = 1; i <= 8; ++i)
        signature = signature * 1'000'003 + hashOf(Key{i * 0x0123456789abcdefull, ~i});
    return signature;
}

}  // namespace engine
