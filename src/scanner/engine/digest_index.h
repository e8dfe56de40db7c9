#pragma once
// A set of MD5 digests given as 32 lower-case hex characters.
//
// Open addressing over a flat array of 16-byte keys: one probe for most
// queries and no allocation per key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

class DigestIndex {
public:
    using Key = std::array<std::uint64_t, 2>;

    // The key of 32 lower-case hex characters; nullopt for any other text.
    static std::optional<Key> keyOf(std::string_view hex);

    void clear();
    void reserve(std::size_t count);
    void insert(const Key& key);
    // Inserts many keys at once, fetching their slots ahead of time: a
    // large list is indexed at memory speed rather than one cache miss at
    // a time.
    void insertAll(const std::vector<Key>& keys);
    bool contains(const Key& key) const;
    std::size_t size() const { return size_; }
    // The table as it lies in memory, for a cache of the index: the
    // all-zero key (held apart) and the slots, free ones all-zero.
    bool hasZeroKey() const { return hasZeroKey_; }
    const std::vector<Key>& table() const { return slots_; }
    // A table given by table(); nullopt when it cannot be one (its length
    // not a power of two, or no free slot). It must come from this layout.
    static std::optional<DigestIndex> fromTable(std::vector<Key> table, bool hasZeroKey);
    // Changes whenever the place of a key in the table does, so that a
    // table kept from another layout is never taken.
    static std::uint64_t layout();

private:
    std::size_t slotOf(const Key& key) const { return slotOf(key, slots_.size()); }
    static std::size_t slotOf(const Key& key, std::size_t slotCount);

    std::vector<Key> slots_;  // the all-zero key marks a free slot
    bool hasZeroKey_ = false;
    std::size_t size_ = 0;
};

}  // namespace engine
