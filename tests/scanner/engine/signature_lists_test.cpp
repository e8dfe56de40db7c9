/*
 * Tests the signature lists: the clean, threat and safe digest texts, the verdict sigverdict draws
 * from them, and the SigText index behind their substring search. Clean and threat lists are
 * loaded from text, and the safe list from safe.sig in the application folder, reached through a
 * temporary drive C. The safe list can be read again at run time. A safe.sig that is not a plain
 * file, or is too large, is refused while the list read before stays. Index tests compare against
 * std::string::find and check that a table handed back beside a text it does not fit is refused.
 */
#include "scanner/engine/signature_lists.h"
#include "support/temp_folder.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>

using namespace engine;
using testing_support::DriveC;
using testing_support::TempFolder;

namespace {

// Three 32-character lower-case hex digests used as list entries.
const std::string kA = "0123456789abcdef0123456789abcdef";
const std::string kB = "d41d8cd98f00b204e9800998ecf8427e";
const std::string kC = "ffffffffffffffff0000000000000001";

}  // namespace

TEST(SignatureLists, VerdictOrderAndCaseRules)
{
    TempFolder temp;
    DriveC drive(temp.path());
    // The safe list holds its digests upper-case and run together, as the
    // results page writes them.
    temp.write("app/safe.sig", platform::upperCase(kB + kC) + "\r\n");
    // load takes the clean text, the threat text and the application folder holding safe.sig. The
    // clean text has a label before kA and holds kC only in upper case.
    SignatureLists lists;
    lists.load("clean: " + kA + "\r\n" + platform::upperCase(kC) + "\r\n", kA + "\r\n" + kB + "\r\n" + kC + "\r\n",
               "C:\\app");

    // 32 characters from offset 10 of kB followed by kC: the last 22 of kB and the first 10 of kC.
    // They are found only because the safe list runs the two together.
    std::string straddling = (kB + kC).substr(10, 32);
    // The cases show that empty or blank digests are skipped and that clean and safe each win over
    // threat. Any substring of a list counts. Clean and threat matching is case-sensitive, while
    // lower-case digests match the upper-case safe list.
    struct Case {
        std::string digest;
        Verdict verdict;
    } cases[] = {
        {"", Verdict::Skip},
        {"   ", Verdict::Skip},
        {kA, Verdict::Clean},  // in both the clean and the threat list
        {kB, Verdict::Safe},   // the safe list wins over the threat list
        {kC, Verdict::Safe},   // upper-case in the clean list never matches
        {straddling, Verdict::Safe},
        {"99999999999999999999999999999999", Verdict::Unknown},
        {kA.substr(4, 20), Verdict::Clean},  // any substring counts
        {platform::upperCase(kA), Verdict::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sigverdict(lists, c.digest), c.verdict) << '"' << c.digest << '"';
}

TEST(SignatureLists, SafeListIsReadAgainWithoutRestart)
{
    TempFolder temp;
    DriveC drive(temp.path());
    SignatureLists lists;
    // No safe.sig exists yet, so kB is only a threat. Once the file is written, reloadSafe alone
    // makes kB safe.
    lists.load("", kB + "\r\n", "C:\\app");
    EXPECT_TRUE(lists.safeSigs.empty()) << "a missing safe list is empty";
    EXPECT_EQ(sigverdict(lists, kB), Verdict::Threat);

    temp.write("app/safe.sig", platform::upperCase(kB) + "\r\n");
    lists.reloadSafe("C:\\app");
    EXPECT_EQ(sigverdict(lists, kB), Verdict::Safe);
}

TEST(SignatureLists, AppendedPiecesAreFoundAcrossTheOldEnd)
{
    // The list ends in the first 20 characters of kB. Appending the rest must make kB findable
    // across the old end, and later appends stay searchable too.
    SigText list(kA + "\r\n" + kB.substr(0, 20));
    EXPECT_FALSE(sigcontains(list, kB));
    list.append(kB.substr(20) + "\r\n");
    EXPECT_TRUE(sigcontains(list, kB));
    list.append(kC);
    EXPECT_TRUE(sigcontains(list, kC));
    EXPECT_TRUE(sigcontains(list, (kB.substr(20) + "\r\n" + kC).substr(0, 5)));
    EXPECT_FALSE(sigcontains(SigText{}, kA)) << "an empty text contains nothing";
    EXPECT_FALSE(sigcontains(list, "")) << "an empty digest is never contained";
}

// The index must give exactly the answers of a plain substring search,
// whatever the text looks like.
TEST(SignatureLists, IndexAgreesWithSubstringSearch)
{
    // A fixed seed, so every run checks the same texts. Each round builds 40 hex runs of lengths
    // around the 32-character digest size. Each run is followed by a separator or noise character:
    // upper-case hex, a space, a line end, '|' or 'g'.
    std::mt19937 random(1234);
    const std::string alphabet = "0123456789abcdefABCDEF \r\n|g";
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 30; ++round) {
        std::string text;
        std::vector<std::string> pieces;
        for (int p = 0; p < 40; ++p) {
            // Hex runs of many lengths, separators, and noise.
            std::size_t length = std::vector<std::size_t>{1, 31, 32, 33, 64, 65, 96, 5}[pick(8)];
            std::string run;
            for (std::size_t i = 0; i < length; ++i)
                run += "0123456789abcdef"[pick(16)];
            text += run;
            pieces.push_back(run);
            text += alphabet[pick(alphabet.size())];
        }
        // The same text is built three ways: at once; by assign plus two appends split at a third
        // and 17 characters later; and by handing the grown text's table back with the text
        // through indexed.
        SigText whole(text);
        SigText grown;
        grown.assign(text.substr(0, text.size() / 3));
        grown.append(text.substr(text.size() / 3, 17));
        grown.append(text.substr(text.size() / 3 + 17));
        // The table taken back beside its text, as from a cache.
        auto kept = SigText::indexed(grown.sharedIndex()->table(), text);
        ASSERT_TRUE(kept);

        std::vector<std::string> queries;
        for (int q = 0; q < 200; ++q) {
            // Half the queries are real 32-character pieces of the text and must be found. The
            // made ones use only the digits 0 and 1. A final 7-character query covers searches
            // shorter than a digest.
            std::size_t at = pick(text.size() - 32);
            queries.push_back(text.substr(at, 32));
            std::string made;
            for (int i = 0; i < 32; ++i)
                made += "0123456789abcdef"[pick(2)];  // some of these occur by chance
            queries.push_back(made);
        }
        queries.push_back(text.substr(5, 7));
        for (const auto& q : queries) {
            bool expected = text.find(q) != std::string::npos;
            ASSERT_EQ(whole.contains(q), expected) << q;
            ASSERT_EQ(grown.contains(q), expected) << q;
            ASSERT_EQ(kept->contains(q), expected) << q;
        }
    }
}

// A table that does not fit its text would loop or read outside the text:
// it is refused.
TEST(SignatureLists, IndexTableThatDoesNotFitItsTextIsRefused)
{
    const std::string text = kA + "\r\n" + kB + "\r\n";
    const std::vector<std::uint64_t> good = SigText(text).sharedIndex()->table();
    ASSERT_TRUE(SigText::indexed(good, text));

    // held is the first used slot. full fills every free slot with it, and withSlot puts a given
    // value into the first free slot of the good table.
    const std::uint64_t held = *std::find_if(good.begin(), good.end(), [](std::uint64_t slot) { return slot != 0; });
    std::vector<std::uint64_t> full = good;
    std::replace(full.begin(), full.end(), std::uint64_t{0}, held);
    auto withSlot = [&](std::uint64_t value) {
        std::vector<std::uint64_t> table = good;
        *std::find(table.begin(), table.end(), 0) = value;
        return table;
    };
    // Each case breaks one rule: an empty table, and a table one slot short of the good
    // power-of-two length. Then no free slot, and a slot of text.size() - 30 (the window past the
    // end). Then a slot whose low 32 bits are zero (the position-zero case), and the good table
    // beside a text cut by 4 characters.
    struct Case {
        const char* name;
        std::vector<std::uint64_t> table;
        std::string text;
    } cases[] = {
        {"empty", {}, text},
        {"length not a power of two", std::vector<std::uint64_t>(good.begin(), good.end() - 1), text},
        {"no free slot", full, text},
        {"window past the end", withSlot(text.size() - 30), text},
        {"position zero", withSlot(std::uint64_t{1} << 32), text},
        {"text cut short", good, text.substr(0, text.size() - 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SigText::indexed(c.table, c.text));
    }
}

TEST(SignatureLists, ASafeListThatIsNoPlainFileOrTooLargeIsRefusedAndTheListStays)
{
    TempFolder temp;
    DriveC drive(temp.path());
    const std::filesystem::path file = temp.path() / "app/safe.sig";
    struct Case {
        const char* what;
        void (*make)(const std::filesystem::path& file);
        const char* reason;
    } cases[] = {
        {"pipe", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "it is a pipe"},
        {"link to /dev/zero", [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); },
         "it is a link"},
        {"folder", [](const std::filesystem::path& f) { std::filesystem::create_directories(f); }, "it is a folder"},
        {"past the cap",
         [](const std::filesystem::path& f) {
             std::ofstream(f) << kA;
             // One byte past kMaxSafeListBytes, which the message calls 64 MB.
             std::filesystem::resize_file(f, kMaxSafeListBytes + 1);
         },
         "it is larger than 64 MB"},
    };
    // Each case first loads a good safe list holding kB, then puts an object of the case's kind in
    // place of safe.sig and reloads. The reload is refused with a message naming the path and
    // reason, and kB stays safe. Removing the object and reloading again gives an empty safe list
    // with no refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all, since the folder case leaves a directory behind.
        std::filesystem::remove_all(file);
        temp.write("app/safe.sig", platform::upperCase(kB) + "\r\n");
        SignatureLists lists;
        lists.load("", kB + "\r\n", "C:\\app");
        ASSERT_FALSE(lists.safeRefused);
        ASSERT_EQ(sigverdict(lists, kB), Verdict::Safe);

        std::filesystem::remove(file);
        c.make(file);
        lists.reloadSafe("C:\\app");
        ASSERT_TRUE(lists.safeRefused);
        EXPECT_EQ(lists.safeRefused->text(), std::string("C:\\app\\safe.sig was not read: ") + c.reason + ".");
        EXPECT_EQ(sigverdict(lists, kB), Verdict::Safe) << "the list read before stays";

        std::filesystem::remove_all(file);
        lists.reloadSafe("C:\\app");
        EXPECT_FALSE(lists.safeRefused);
        EXPECT_TRUE(lists.safeSigs.empty());
    }
}
