#pragma once
// Every lookup item submitted in this run of the program, and the test
// whether an entry was submitted earlier: the lower-cased entry occurs in a
// lower-cased item.
//
// A scan can submit tens of thousands of items, so the test must not read
// every earlier item. Items are indexed by the 8-byte grams that start at
// every eighth position. A match of an entry of 15 or more characters puts
// one of any 8 consecutive grams of the entry on such a position, so the
// candidates are the items listed under the 8 consecutive grams with the
// fewest items; each candidate is checked with a plain search. Shorter
// entries are checked against every item.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class SubmittedItems {
public:
    void add(std::string item);
    // True when lowerEntry occurs in the lower-cased form of some item.
    bool containsSubstring(std::string_view lowerEntry) const;

    const std::vector<std::string>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }

private:
    struct Postings {
        std::uint32_t head = 0;  // 1 + index into next_, 0 for none
        std::uint32_t count = 0;
    };

    std::uint32_t countOf(std::uint64_t gram) const;

    std::vector<std::string> items_;
    std::vector<std::string> lowered_;
    std::unordered_map<std::uint64_t, Postings> grams_;
    // Linked postings: the item of each and the next posting of its gram.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> postings_;
};

}  // namespace engine
