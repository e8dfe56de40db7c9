#include "scanner/engine/digest_index.h"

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

}  // namespace

std::optional<DigestIndex::Key> DigestIndex::keyOf(std::string_view hex)
{
    if (hex.size() != 32)
        return std::nullopt;
    Key key{0, 0};
    for (std::size_t i = 0; i < 32; ++i) {
        std::uint8_t v = kHexValue[static_cast<unsigned char>(hex[i])];
        if (v > 15)
            return std::nullopt;
        key[i / 16] = (key[i / 16] << 4) | v;
    }
    return key;
}

void DigestIndex::clear()
{
    slots_.clear();
    hasZeroKey_ = false;
    size_ = 0;
}

void DigestIndex::reserve(std::size_t count)
{
    std::size_t wanted = kMinimumSlots;
    while (wanted < count * 2)
        wanted *= 2;
    if (wanted <= slots_.size())
        return;
    std::vector<Key> old = std::move(slots_);
    slots_.assign(wanted, Key{0, 0});
    for (const Key& key : old) {
        if (key != Key{0, 0}) {
            std::size_t slot = slotOf(key);
            while (slots_[slot] != Key{0, 0})
                slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = key;
        }
    }
}

std::size_t DigestIndex::slotOf(const Key& key, std::size_t slotCount)
{
    // Digests are uniform, but the windows that straddle two digests or
    // repeat a pattern are not: mix both halves.
    std::uint64_t h = (key[0] ^ (key[1] * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 31)) & (slotCount - 1);
}

void DigestIndex::insert(const Key& key)
{
    if (key == Key{0, 0}) {
        size_ += hasZeroKey_ ? 0 : 1;
        hasZeroKey_ = true;
        return;
    }
    if ((size_ + 1) * 2 > slots_.size())
        reserve(size_ + 1);
    std::size_t slot = slotOf(key);
    while (slots_[slot] != Key{0, 0}) {
        if (slots_[slot] == key)
            return;
        slot = (slot + 1) & (slots_.size() - 1);
    }
    slots_[slot] = key;
    ++size_;
}

void DigestIndex::insertAll(const std::vector<Key>& keys)
{
    constexpr std::size_t kAhead = 16;
    reserve(size_ + keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i + kAhead < keys.size())
            __builtin_prefetch(&slots_[slotOf(keys[i + kAhead])], 1);
        insert(keys[i]);
    }
}

bool DigestIndex::contains(const Key& key) const
{
    if (key == Key{0, 0})
        return hasZeroKey_;
    if (slots_.empty())
        return false;
    std::size_t slot = slotOf(key);
    while (slots_[slot] != Key{0, 0}) {
        if (slots_[slot] == key)
            return true;
        slot = (slot + 1) & (slots_.size() - 1);
    }
    return false;
}

std::optional<DigestIndex> DigestIndex::fromTable(std::vector<Key> table, bool hasZeroKey)
{
    if (table.size() < kMinimumSlots || (table.size() & (table.size() - 1)) != 0)
        return std::nullopt;
    DigestIndex index;
    index.size_ = hasZeroKey ? 1 : 0;
    for (const Key& key : table)
        index.size_ += key != Key{0, 0} ? 1 : 0;
    if (index.size_ - (hasZeroKey ? 1 : 0) == table.size())
        return std::nullopt;  // a lookup of a missing key would never end
    index.slots_ = std::move(table);
    index.hasZeroKey_ = hasZeroKey;
    return index;
}

std::uint64_t DigestIndex::layout()
{
    // Linear probing from slotOf, the all-zero key as the free mark; bump
    // the first number when that changes.
    std::uint64_t signature = 1;
    for (std::uint64_t i = 1; i <= 8; ++i)
        signature = signature * 1'000'003 + slotOf(Key{i * 0x0123456789abcdefull, ~i}, std::size_t{1} << 40);
    return signature;
}

}  // namespace engine
