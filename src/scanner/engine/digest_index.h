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
    // Every key held, in no particular order.
    std::vector<Key> keys() const;

private:
    std::size_t slotOf(const Key& key) const;
    void grow();

    std::vector<Key> slots_;  // the all-zero key marks a free slot
    bool hasZeroKey_ = false;
    std::size_t size_ = 0;
};

}  // namespace engine
