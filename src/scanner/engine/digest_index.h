#pragma once
// The set of 32-character lower-case hex windows of a text.
//
// Open addressing over a flat array of 8-byte slots, each holding where a
// window starts in the text and 32 bits of its hash: the text itself is
// the store of the digests, so a million of them take 16 MB beside it
// rather than twice that. Most queries cost one probe; a probe looks at
// the text only when the hash bits agree.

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
    // Windows start below this position; a longer text is not indexed.
    static constexpr std::size_t kMaxTextSize = std::uint32_t(-1);

    // The key of 32 lower-case hex characters; nullopt for any other text.
    static std::optional<Key> keyOf(std::string_view hex);

    void clear();
    // Room for count windows in all; text is the indexed text.
    void reserve(std::size_t count, const char* text);
    // Adds the window at position of text, whose key is key; a window equal
    // to one already held is not added again.
    void insert(const Key& key, std::size_t position, const char* text);
    // Brings the slot of key into the cache ahead of an insert.
    void prefetch(const Key& key) const { __builtin_prefetch(&slots_[hashOf(key) & (slots_.size() - 1)], 1); }
    // True when the window digest (whose key is key) occurs in text.
    bool contains(const Key& key, std::string_view digest, const char* text) const;
    std::size_t size() const { return size_; }
    // The table as it lies in memory, for a cache of the index: the slots,
    // free ones zero. It means something only beside the indexed text.
    const std::vector<std::uint64_t>& table() const { return slots_; }
    // A table given by table() for a text of textSize bytes; nullopt when it
    // cannot be one (its length not a power of two, no free slot, or a
    // window past the text's end). It must come from this layout.
    static std::optional<DigestIndex> fromTable(std::vector<std::uint64_t> table, std::size_t textSize);
    // Changes whenever the place of a key in the table does, so that a
    // table kept from another layout is never taken.
    static std::uint64_t layout();

private:
    static std::uint64_t hashOf(const Key& key);

    std::vector<std::uint64_t> slots_;  // hash bits << 32 | position + 1; 0 is a free slot
    std::size_t size_ = 0;
};

}  // namespace engine
