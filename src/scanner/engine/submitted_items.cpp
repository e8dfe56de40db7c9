/*
 * Keeps every added item with a lower-cased copy, and indexes that copy by 8-byte grams so that
 * containsSubstring tests an entry against a few candidate items instead of all of them. For each
 * sampled gram, add pushes one posting onto a singly linked list in postings_ and keeps the list's
 * head and length in grams_. containsSubstring reads those lengths to pick a run of grams, walks
 * only their lists, and confirms each candidate with find on lowered_.
 */
#include "scanner/engine/submitted_items.h"

#include "platform/text.h"

#include <cstring>
#include <limits>

namespace engine {

namespace {

// gramAt copies this many bytes into one std::uint64_t, so kGram must stay the size of that type.
constexpr std::size_t kGram = 8;
// Grams are taken at every kGram-th position of an item.
constexpr std::size_t kStride = kGram;
// The shortest entry that the grams can answer for.
constexpr std::size_t kIndexedLength = kGram + kStride - 1;

// Requires pos + kGram <= text.size(). The bytes are copied in memory order, so the number depends
// on byte order, but add and containsSubstring both go through this function and agree.
std::uint64_t gramAt(std::string_view text, std::size_t pos)
{
    std::uint64_t gram;
    std::memcpy(&gram, text.data() + pos, kGram);
    return gram;
}

}  // namespace

void SubmittedItems::add(std::string item)
{
    // An id is a position in both items_ and lowered_, which always grow together.
    const auto id = static_cast<std::uint32_t>(items_.size());
    std::string lower = platform::lowerCase(item);
    for (std::size_t pos = 0; pos + kGram <= lower.size(); pos += kStride) {
        Postings& postings = grams_[gramAt(lower, pos)];
        // Prepends: the new posting links to the old head, and head becomes its 1-based index, so
        // 0 stays free to mark the end; each list runs newest first.
        postings_.emplace_back(id, postings.head);
        postings.head = static_cast<std::uint32_t>(postings_.size());
        // count includes repeats: a gram found at two sampled positions of one item counts twice.
        ++postings.count;
    }
    items_.push_back(std::move(item));
    lowered_.push_back(std::move(lower));
}

std::uint32_t SubmittedItems::countOf(std::uint64_t gram) const
{
    auto it = grams_.find(gram);
    return it == grams_.end() ? 0 : it->second.count;
}

bool SubmittedItems::containsSubstring(std::string_view lowerEntry) const
{
    auto occursIn = [&](std::uint32_t id) { return lowered_[id].find(lowerEntry) != std::string::npos; };
    // An entry under 15 characters may not have 8 consecutive grams, so every item is searched.
    if (lowerEntry.size() < kIndexedLength) {
        for (std::uint32_t id = 0; id < lowered_.size(); ++id) {
            if (occursIn(id))
                return true;
        }
        return false;
    }

    // Any kStride consecutive grams of the entry cover every alignment of a
    // match; take the run whose grams list the fewest items.
    const std::size_t grams = lowerEntry.size() - kGram + 1;
    std::vector<std::uint32_t> counts(grams);
    for (std::size_t i = 0; i < grams; ++i)
        counts[i] = countOf(gramAt(lowerEntry, i));
    std::size_t best = 0;
    std::uint64_t bestSum = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < grams; ++i) {
        sum += counts[i];
        if (i >= kStride)
            sum -= counts[i - kStride];
        // For a 16-character entry there are 9 grams, so a run can start at 0 or 1. Once i >= 7,
        // sum holds counts[i-7..i], and the strict < keeps the earliest run with the smallest
        // total.
        if (i + 1 >= kStride && sum < bestSum) {
            bestSum = sum;
            best = i + 1 - kStride;
        }
    }
    for (std::size_t i = best; i < best + kStride; ++i) {
        auto it = grams_.find(gramAt(lowerEntry, i));
        if (it == grams_.end())
            continue;
        // Follows the 1-based links; an item listed under several grams of the run may be checked
        // more than once.
        for (std::uint32_t p = it->second.head; p != 0; p = postings_[p - 1].second) {
            if (occursIn(postings_[p - 1].first))
                return true;
        }
    }
    return false;
}

}  // namespace engine
