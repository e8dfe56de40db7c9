/*
 * Checks that loading the signature lists through a ListCache gives the same verdicts as loading
 * them with no cache, whatever happens to the cache entries. Each test writes enciphered lists
 * into a temporary folder seen as C:\app. It loads them through loadLists with the fixture's cache
 * and waits for the cache's writes. It then compares sigverdict answers over a fixed set of
 * queries with those from a load that uses no cache. Cache hits are probed directly: the list file
 * is hashed with SHA-256 and the cache is asked for that key, while other tests damage, replace,
 * hold back or plant things in the place of entries.
 */
#include "scanner/datafiles/list_cache.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/datafiles/list_store.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace datafiles;
using engine::SignatureLists;
using engine::Verdict;
using testing_support::DriveC;
using testing_support::TempFolder;

namespace {

// kA and kC appear in both the clean and the threat text, and kB is written directly before kC
// with no separator between them.
const std::string kA = "0123456789abcdef0123456789abcdef";
const std::string kB = "d41d8cd98f00b204e9800998ecf8427e";
const std::string kC = "ffffffffffffffff0000000000000001";
const std::string kD = "00000000000000000000000000000000";
const std::string kE = "abababababababababababababababab";  // a threat only
const std::string kF = "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd";  // in no list at first

// Text as the lists may hold it: digests apart and run together, spaces
// between, one upper-case, the all-zero digest.
const std::string kClean = "  " + kA + "\r\n" + kB + kC + "\r\n" + "ABCDEF0123456789ABCDEF0123456789 " + kD + "\n";
// The threat list repeats kC and kA from the clean list, and its first 32 characters are kE, which
// a later test replaces in place.
const std::string kThreat = kE + "\r\n" + kC + "\r\n" + kA + "\r\n";

// Every query sigverdict can meet and some it cannot: digests, windows that
// straddle two digests, pieces, text between digests.
const std::vector<std::string> kQueries = {
    kA,
    kB,
    kC,
    kD,
    kE,
    kF,
    (kB + kC).substr(7, 32),
    "abcdef0123456789abcdef0123456789",
    "99999999999999999999999999999999",
    kA.substr(3, 10),
    "  " + kA.substr(0, 2),
    "\r\n" + kB.substr(0, 4),
    "89 0000",
    "ABCDEF",
    "",
    "   ",
};

// Each test starts with data.sig and data2.sig enciphered in place under C:\app and safe.sig left
// in plain text; entries go to C:\cache, which tests create themselves when they want entries
// written.
class ListCacheTest : public ::testing::Test {
protected:
    // Writes the plain text under app, then enciphers that same file in place through the list
    // store, so the file on disk holds only the cipher.
    void writeList(const char* name, std::string_view plain)
    {
        temp.write(std::string("app/") + name, plain);
        ASSERT_TRUE(makeListStore().EncryptFile(std::string("C:\\app\\") + name).ok());
    }

    // The lists loaded with the cache, after the entries written by the load
    // are on disk.
    SignatureLists load()
    {
        SignatureLists lists;
        EXPECT_EQ(loadLists("C:\\app", lists, {}, &cache), std::nullopt);
        cache.wait();
        return lists;
    }

    // Asks sigverdict about every query in kQueries in a fixed order, so two results compare equal
    // only if each query gets the same verdict from both sets of lists.
    std::vector<Verdict> verdicts(const SignatureLists& lists)
    {
        std::vector<Verdict> answers;
        for (const std::string& query : kQueries)
            answers.push_back(engine::sigverdict(lists, query));
        return answers;
    }

    // The verdicts of the same lists loaded without any cache.
    std::vector<Verdict> uncachedVerdicts()
    {
        SignatureLists lists;
        EXPECT_EQ(loadLists("C:\\app", lists), std::nullopt);
        return verdicts(lists);
    }

    std::string entryFile(const char* name) { return cache.entryPath(std::string("C:\\app\\") + name); }

    // Reads the enciphered list and asks the cache for an entry under that path and the SHA-256 of
    // those bytes; a read failure counts as a miss.
    bool servedFromCache(const char* name)
    {
        auto bytes = platform::readWholeFile(std::string("C:\\app\\") + name);
        return bytes && cache.load(std::string("C:\\app\\") + name, *platform::sha256(*bytes));
    }

    void SetUp() override
    {
        writeList("data.sig", kClean);
        writeList("data2.sig", kThreat);
        temp.write("app/safe.sig", kB + "\r\n");
    }

    TempFolder temp;
    // Built from temp.path(); members are initialized in declaration order, so this must stay
    // below temp.
    DriveC drive{temp.path()};
    ListCache cache{"C:\\cache"};
};

}  // namespace

TEST_F(ListCacheTest, AnswersAreThoseWithoutTheCache)
{
    fs::create_directories(temp.path() / "cache");
    // The first load misses and writes the entries; the second, warm, load reads them back.
    SignatureLists cold = load();
    EXPECT_TRUE(servedFromCache("data.sig"));
    EXPECT_TRUE(servedFromCache("data2.sig"));
    SignatureLists warm = load();
    EXPECT_EQ(verdicts(cold), uncachedVerdicts());
    EXPECT_EQ(verdicts(warm), uncachedVerdicts());
    EXPECT_EQ(warm.cleanSigs.text(), kClean) << "the text comes with the index";
    EXPECT_EQ(warm.threatSigs.text(), kThreat);
    // Appending kF in two parts split after 20 characters checks that a list read from the cache
    // accepts new text, even when a digest spans two appends.
    warm.threatSigs.append(kF.substr(0, 20));
    warm.threatSigs.append(kF.substr(20));
    EXPECT_EQ(engine::sigverdict(warm, kF), Verdict::Threat) << "an update extends a list from the cache";

    std::string entry = *platform::readWholeFile(entryFile("data.sig"));
    // Neither a lower-case digest nor part of the upper-case one from kClean may appear in the
    // entry's bytes.
    EXPECT_EQ(entry.find(kA), std::string::npos) << "no digest is kept in plain";
    EXPECT_EQ(entry.find("ABCDEF0123456789"), std::string::npos);
}

TEST_F(ListCacheTest, ChangedListIsNeverAnsweredFromTheCache)
{
    fs::create_directories(temp.path() / "cache");
    load();
    // Same length, same time, one digest changed.
    fs::path file = temp.path() / "app" / "data2.sig";
    // The modification time is restored after rewriting, and kF is as long as kE, so size and time
    // match and only the content hash can tell the change.
    auto time = fs::last_write_time(file);
    std::string changed = kThreat;
    // Replaces the first 32 characters, which are kE, with kF; kE then appears nowhere else in the
    // text.
    changed.replace(0, 32, kF);
    writeList("data2.sig", changed);
    fs::last_write_time(file, time);

    EXPECT_FALSE(servedFromCache("data2.sig"));
    SignatureLists lists = load();
    EXPECT_EQ(engine::sigverdict(lists, kF), Verdict::Threat);
    EXPECT_EQ(engine::sigverdict(lists, kE), Verdict::Unknown) << "the removed digest is gone";
    EXPECT_EQ(verdicts(lists), uncachedVerdicts());
    EXPECT_TRUE(servedFromCache("data2.sig")) << "the entry is built again for the changed list";
}

TEST_F(ListCacheTest, DamagedOrForeignEntriesAreIgnoredAndRebuilt)
{
    fs::create_directories(temp.path() / "cache");
    load();
    const fs::path entry = *platform::resolvePath(entryFile("data.sig"));
    const std::string good = *platform::readWholeFile(entryFile("data.sig"));
    // Returns a copy of the good entry with the lowest bit of one byte inverted, e.g. at 9 a byte
    // inside the format field.
    auto flipped = [&](std::size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 1);
        return bytes;
    };
    std::string foreign;
    {
        // The same list stored under another list password.
        ::setenv("NORVANE_LIST_PASSWORD", "another password", 1);
        ListCache other("C:\\other");
        fs::create_directories(temp.path() / "other");
        auto bytes = *platform::readWholeFile("C:\\app\\data.sig");
        engine::SigText list(kClean);
        // Keyed like the fixture's entry, the same path and the SHA-256 of the same file, so only
        // the password differs.
        other.store("C:\\app\\data.sig", *platform::sha256(bytes), list);
        other.wait();
        ::unsetenv("NORVANE_LIST_PASSWORD");
        foreign = *platform::readWholeFile(other.entryPath("C:\\app\\data.sig"));
    }
    // Offsets into the header: format 8, index layout 12, salt 20, binding
    // 36, index section 68, text section 104, sealed index from 140.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 5)},
        {"header only", good.substr(0, 140)},
        {"empty", ""},
        {"not an entry", std::string(good.size(), 'x')},
        {"bad magic", flipped(0)},
        {"bad format", flipped(9)},
        {"other index layout", flipped(14)},
        {"bad salt", flipped(20)},
        {"bad binding", flipped(40)},
        {"bad index length", flipped(70)},
        {"bad index nonce", flipped(80)},
        {"bad index tag", flipped(95)},
        {"bad text length", flipped(108)},
        {"bad index byte", flipped(150)},
        {"longer", good + "x"},
        {"other password", foreign},
        {"bad text nonce", flipped(115)},
        {"bad text tag", flipped(130)},
        {"bad text byte", flipped(good.size() - 1)},
    };
    // Cases run in sequence on the same entry file; each overwrite replaces whatever the previous
    // case's load rebuilt, so no case depends on another's leftovers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_FALSE(servedFromCache("data.sig"));
        SignatureLists lists = load();
        EXPECT_EQ(verdicts(lists), uncachedVerdicts());
        EXPECT_EQ(lists.cleanSigs.text(), kClean);
        EXPECT_EQ(platform::readWholeFile(entryFile("data.sig"))->substr(0, 8), "NVLCACHE") << "rebuilt";
    }
}

TEST_F(ListCacheTest, WarmListOutlivesItsEntry)
{
    fs::create_directories(temp.path() / "cache");
    load();
    // warm is read from the entry the first load wrote.
    SignatureLists warm = load();
    const std::vector<Verdict> before = uncachedVerdicts();
    // Another start writes a new entry in its place while this one is in use.
    writeList("data.sig", kClean + kF);
    load();
    EXPECT_EQ(warm.cleanSigs.text(), kClean);
    EXPECT_EQ(verdicts(warm), before);
}

TEST_F(ListCacheTest, WithoutACacheFolderTheListsStillLoad)
{
    SignatureLists lists;
    EXPECT_EQ(loadLists("C:\\app", lists, {}, &cache), std::nullopt);
    cache.wait();
    EXPECT_EQ(verdicts(lists), uncachedVerdicts());
    // With no folder present the cache stores nothing and does not create one; the lists come from
    // the files alone.
    EXPECT_FALSE(fs::exists(temp.path() / "cache"));
}

TEST_F(ListCacheTest, HeldEntriesAreWrittenOnlyWhenReleased)
{
    fs::create_directories(temp.path() / "cache");
    cache.holdWrites();
    SignatureLists lists = load();
    EXPECT_TRUE(fs::is_empty(temp.path() / "cache")) << "nothing is written while held";

    cache.releaseWrites();
    cache.wait();
    EXPECT_TRUE(servedFromCache("data.sig"));
    EXPECT_TRUE(servedFromCache("data2.sig"));

    // Changing data2.sig forces a new entry; load waits for the cache, so a hit right after shows
    // writes are no longer held back.
    writeList("data2.sig", kThreat + kF);
    load();
    EXPECT_TRUE(servedFromCache("data2.sig")) << "after the release an entry is written at once";
}

// Whatever someone else put in the cache, an entry never writes through it:
// a link's target, a hard link's other name and a pipe stay as they were.
// A folder that is not the user's own alone is neither read nor written.
TEST_F(ListCacheTest, EntriesNeverWriteThroughWhatWasPlantedInTheirPlace)
{
    const fs::path victim = temp.write("victim", "precious");
    const fs::path elsewhere = temp.path() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& entry)> plant;
        bool written;  // an entry is written (and then answers)
    };
    const std::vector<Case> cases = {
        {"entry linked to a file", [&](auto&, auto& entry) { fs::create_symlink(victim, entry); }, true},
        {"entry hard-linked to a file", [&](auto&, auto& entry) { fs::create_hard_link(victim, entry); }, true},
        {"entry is a pipe", [&](auto&, auto& entry) { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); }, true},
        {"entry linked to a device", [&](auto&, auto& entry) { fs::create_symlink("/dev/zero", entry); }, true},
        {"folder is a link",
         [&](auto& folder, auto&) {
             fs::remove(folder);
             fs::create_directory_symlink(elsewhere, folder);
         },
         false},
        {"folder others may write to", [&](auto& folder, auto&) { fs::permissions(folder, fs::perms::all); }, false},
        {"folder of another user",
         [&](auto& folder, auto&) {
             if (::geteuid() == 0) {
                 // As root, the folder is handed to another user and group id.
                 ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
             } else {
                 fs::permissions(folder, fs::perms::all);  // a non-root test cannot give a folder away
             }
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty cache folder with mode 0700 owned by the test's user, so
        // only the planted change can make it unacceptable.
        fs::remove_all(temp.path() / "cache");
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::create_directories(temp.path() / "cache");
        fs::permissions(temp.path() / "cache", fs::perms::owner_all);
        const fs::path entry = temp.path() / "cache" / fs::path(*platform::mapPath(entryFile("data.sig"))).filename();
        c.plant(temp.path() / "cache", entry);

        EXPECT_FALSE(servedFromCache("data.sig"));
        SignatureLists lists = load();
        EXPECT_EQ(verdicts(lists), uncachedVerdicts());
        EXPECT_EQ(testing_support::contentOf(victim), "precious");
        EXPECT_TRUE(fs::is_empty(elsewhere));
        // A planted entry is replaced and then answers; a refused folder is neither read nor
        // written, so the probe still misses.
        EXPECT_EQ(servedFromCache("data.sig"), c.written);
        if (c.written) {
            // lstat does not follow a link, so a regular file with mode 0600 and a single link
            // shows the entry replaced what was planted instead of writing through it.
            struct stat st {};
            ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_nlink, 1u);
        }
    }
}

// A link in the entry's place is not followed when reading either: a good
// entry elsewhere answers nothing through it.
TEST_F(ListCacheTest, AnEntryIsNeverReadThroughALink)
{
    fs::create_directories(temp.path() / "cache");
    load();
    // resolvePath gives the host path so the good entry can be moved out of the cache and a
    // symlink to it put in its place.
    const fs::path entry = *platform::resolvePath(entryFile("data.sig"));
    fs::rename(entry, temp.path() / "moved");
    fs::create_symlink(temp.path() / "moved", entry);
    EXPECT_FALSE(servedFromCache("data.sig"));
}

// A list file far larger than memory (sparse: it costs no disk) is refused
// at once; its bytes are not read to look its entry up.
TEST_F(ListCacheTest, AListFileLargerThanMemoryIsNeitherReadNorHashed)
{
    fs::create_directories(temp.path() / "cache");
    std::error_code ec;
    // 15 << 40 is 16,492,674,416,640 bytes; the file is only extended, so where sparse files are
    // allowed no data blocks are written.
    fs::resize_file(temp.path() / "app/data.sig", std::uintmax_t{15} << 40, ec);
    if (ec)
        GTEST_SKIP() << "the file system holds no 15 TB file: " << ec.message();
    SignatureLists lists;
    auto failure = loadLists("C:\\app", lists, {}, &cache);
    ASSERT_TRUE(failure);
    // Only data.sig is enlarged, so the failure names one list.
    ASSERT_EQ(failure->lists.size(), 1u);
    EXPECT_EQ(failure->lists[0].code, CryptTooLarge);
}
