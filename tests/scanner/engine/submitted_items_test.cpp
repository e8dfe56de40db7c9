/*
 * Checks SubmittedItems, which keeps every lookup item added to it and answers whether a
 * lower-case entry occurs anywhere inside an earlier item. The first test fixes single answers
 * against two items. The second compares 2000 random queries with a plain lowered search of the
 * items added before each one.
 */
#include "scanner/engine/submitted_items.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <random>

using engine::SubmittedItems;

TEST(SubmittedItems, SubstringRuleOfEarlierSubmissions)
{
    // Items are whole '<'-separated records, and an entry may match any run of bytes in them: a
    // full path, the start of a path or a bare file name.
    SubmittedItems list;
    list.add(
        "A.DLL.MUI<unknown company<unknown product<<10<C:\\Windows\\A.DLL.MUI<d41d8cd98f00b204e9800998ecf8427e<Other");
    list.add("x.exe<Acme<Tool<1.0<5<c:\\a b\\x].exe<0123456789abcdef0123456789abcdef<Other");

    struct Case {
        const char* entry;
        bool submitted;
    } cases[] = {
        {"c:\\windows\\a.dll.mui", true},
        {"c:\\windows\\a.dll", true},  // the beginning of a submitted path
        {"c:\\a b\\x].exe", true},
        {"c:\\a&b\\[x].exe", false},  // the item holds the changed path
        {"c:\\windows\\b.dll", false},
        {"a.dll", true},  // short entries are checked too
        {"zzz", false},
    };
    // The queries are lower case while the first item is upper case, so each true answer shows
    // that letter case is ignored when comparing.
    for (const auto& c : cases)
        EXPECT_EQ(list.containsSubstring(c.entry), c.submitted) << c.entry;
    EXPECT_EQ(list.items().front().substr(0, 5), "A.DLL") << "items keep their letter case";
}

// The index must agree with reading every item, for entries that start and
// end anywhere in an item.
TEST(SubmittedItems, AgreesWithAPlainSearchOfEveryItem)
{
    // A fixed seed gives the same items and queries on every run, so any query that fails can be
    // reproduced.
    std::mt19937 random(99);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<std::string> folders = {"c:\\windows\\system32\\", "c:\\program files\\acme\\", "d:\\x\\"};
    SubmittedItems list;
    std::vector<std::string> items;
    for (int i = 0; i < 2000; ++i) {
        std::string name = "f" + std::to_string(pick(500)) + (pick(2) ? ".dll" : ".exe");
        std::string item = (pick(2) ? name : "Other" + name) + "<unknown company<unknown product<<"
            + std::to_string(pick(100000)) + "<" + folders[pick(folders.size())] + name
            + "<0123456789abcdef0123456789abcdef<Other";
        // The query may start anywhere and ask for 1 to 60 bytes, and substr stops at the item's
        // end: a start 3 bytes before the end with a length of 60 gives a 3-byte query.
        std::string query = platform::lowerCase(item.substr(pick(item.size()), 1 + pick(60)));
        bool expected = false;
        for (const auto& earlier : items)
            expected = expected || platform::lowerCase(earlier).find(query) != std::string::npos;
        // The query is asked before its own item is added, so it can only be found through earlier
        // items.
        ASSERT_EQ(list.containsSubstring(query), expected) << query;
        list.add(item);
        items.push_back(item);
    }
}
