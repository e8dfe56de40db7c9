#include "scanner/datafiles/list_loader.h"
#include "scanner/datafiles/list_store.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace datafiles;
using engine::Verdict;
using testing_support::DriveC;
using testing_support::TempFolder;

namespace {

constexpr const char* kCleanDigest = "0123456789abcdef0123456789abcdef";
constexpr const char* kThreatDigest = "fedcba9876543210fedcba9876543210";
constexpr const char* kSafeDigest = "00112233445566778899aabbccddeeff";

// Writes each byte as two lower-case hex characters, high nibble first: 0xA7 gives 'a' from 0xA7
// >> 4 = 10 and '7' from 0xA7 & 15 = 7.
std::string hexOf(const platform::Md5Digest& digest)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

class LoaderTest : public ::testing::Test {
protected:
    // Writes a list enciphered as the store keeps it.
    void writeList(const char* name, std::string_view plain)
    {
        temp.write(name, plain);
        ASSERT_TRUE(makeListStore().EncryptFile(std::string("C:\\") + name).ok());
    }

    TempFolder temp;
    DriveC drive{temp.path()};
};

}  // namespace

TEST_F(LoaderTest, ReadsTheListsWithoutChangingTheFiles)
{
    writeList("data.sig", std::string(kCleanDigest) + "\r\n");
    writeList("data2.sig", std::string(kThreatDigest) + "\r\n" + kCleanDigest + "\r\n");
    // safe.sig is plain and upper case; the Safe verdict for the lower-case kSafeDigest shows it
    // is read as is and matched regardless of case.
    temp.write("safe.sig", "00112233445566778899AABBCCDDEEFF\r\n");
    std::string cleanFile = *platform::readWholeFile("C:\\data.sig");
    std::string threatFile = *platform::readWholeFile("C:\\data2.sig");
    auto cleanTime = fs::last_write_time(temp.path() / "data.sig");

    engine::SignatureLists lists;
    EXPECT_EQ(loadLists("C:\\", lists), std::nullopt);

    EXPECT_EQ(lists.cleanSigs.text(), std::string(kCleanDigest) + "\r\n");
    EXPECT_EQ(engine::sigverdict(lists, kCleanDigest), Verdict::Clean);
    EXPECT_EQ(engine::sigverdict(lists, kThreatDigest), Verdict::Threat);
    EXPECT_EQ(engine::sigverdict(lists, kSafeDigest), Verdict::Safe);

    // The load deciphers into memory: the enciphered bytes and the modification time of the files
    // stay as they were.
    EXPECT_EQ(*platform::readWholeFile("C:\\data.sig"), cleanFile);
    EXPECT_EQ(*platform::readWholeFile("C:\\data2.sig"), threatFile);
    EXPECT_EQ(fs::last_write_time(temp.path() / "data.sig"), cleanTime);
}

TEST_F(LoaderTest, ListsWithAHeaderAndNamesBesideTheDigestsAreRead)
{
    // The version line and the tab-separated names are not digests, yet the load must still
    // succeed.
    writeList("data.sig", std::string("Norvane clean list, version 7\r\n") + kCleanDigest + "\tnotepad.exe\r\n");
    writeList("data2.sig", std::string("Norvane threat list, version 7\r\n") + kThreatDigest + "\tWurm.Größe\r\n");

    engine::SignatureLists lists;
    auto failure = loadLists("C:\\", lists);
    EXPECT_EQ(failure, std::nullopt) << failure->describe();
    EXPECT_EQ(engine::sigverdict(lists, kCleanDigest), Verdict::Clean);
    EXPECT_EQ(engine::sigverdict(lists, kThreatDigest), Verdict::Threat);
    // No safe.sig is written in this test, so the safe digest is unknown.
    EXPECT_EQ(engine::sigverdict(lists, kSafeDigest), Verdict::Unknown);
}

TEST_F(LoaderTest, NamesTheListThatCannotBeUsed)
{
    struct Case {
        const char* name;
        std::optional<std::string> clean;  // plain text to encipher; nullopt: no file
        std::optional<std::string> threat;
        std::vector<std::string> mentions;
    } cases[] = {
        {"missing clean list", std::nullopt, kThreatDigest, {"data.sig: File not found (2)"}},
        {"missing threat list", kCleanDigest, std::nullopt, {"data2.sig: File not found (2)"}},
        {"blank threat list", kCleanDigest, "   ", {"data2.sig: the list is empty"}},
        {"empty clean list", "", kThreatDigest, {"data.sig: the list is empty"}},
        {"both missing", std::nullopt, std::nullopt, {"data.sig: File not found", "data2.sig: File not found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed before each case so no list lingers from the case before.
        fs::remove(temp.path() / "data.sig");
        fs::remove(temp.path() / "data2.sig");
        if (c.clean)
            writeList("data.sig", *c.clean);
        if (c.threat)
            writeList("data2.sig", *c.threat);

        engine::SignatureLists lists;
        auto failure = loadLists("C:\\", lists);
        ASSERT_TRUE(failure);
        std::string problem = failure->describe();
        for (const std::string& text : c.mentions)
            EXPECT_NE(problem.find(text), std::string::npos) << problem;
        // "data.sig:" is not a substring of "data2.sig:", so this checks that the clean list is
        // named exactly when it is missing or empty.
        EXPECT_EQ(problem.find("data.sig:") != std::string::npos, !c.clean || c.clean->empty());
    }
}

TEST_F(LoaderTest, DamagedListIsRefusedNotHalfRead)
{
    std::string plain;
    // 100 lines of 34 bytes give 3400 plain bytes; cutting the cipher to 2100 bytes leaves its
    // ending unreadable.
    for (int i = 0; i < 100; ++i)
        plain += std::string(kThreatDigest) + "\r\n";
    writeList("data.sig", kCleanDigest);
    writeList("data2.sig", plain);
    fs::resize_file(temp.path() / "data2.sig", 2100);

    engine::SignatureLists lists;
    auto failure = loadLists("C:\\", lists);
    ASSERT_TRUE(failure);
    ASSERT_EQ(failure->lists.size(), 1u);
    // Only the cut list fails; none of its text is kept, and the file stays at 2100 bytes, neither
    // repaired nor removed.
    EXPECT_EQ(failure->lists[0].code, CryptDecryptFailed);
    EXPECT_EQ(failure->describe(), "data2.sig: Error decrypting File (1012)");
    EXPECT_TRUE(lists.threatSigs.empty());
    EXPECT_EQ(fs::file_size(temp.path() / "data2.sig"), 2100u);
}

TEST_F(LoaderTest, ListsOfAnotherPasswordAreRefusedNotReadAsGarbage)
{
    // 2000 bytes: whole chunks, so no padding tells a wrong password.
    std::string plain;
    // Lines of 34 bytes reach 2006 bytes after 59 lines, and the resize cuts the last line so the
    // text is exactly 2000.
    while (plain.size() < 2000)
        plain += std::string(kThreatDigest) + "\r\n";
    plain.resize(2000, ' ');
    writeList("data.sig", plain);
    writeList("data2.sig", plain);

    // The wrong password holds only for this scope; both lists fail and their descriptions are
    // joined with "; ".
    testing_support::ScopedEnvironment password("NORVANE_LIST_PASSWORD", "not the password");
    engine::SignatureLists lists;
    auto failure = loadLists("C:\\", lists);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->describe(),
              "data.sig: wrong password or damaged list (1012); data2.sig: wrong password or damaged list (1012)");
    EXPECT_TRUE(lists.cleanSigs.empty());
    EXPECT_TRUE(lists.threatSigs.empty());
}

TEST(DeliveredLists, FreshBuildKnowsTheTestFileAndEmptyContent)
{
    // ctest sets this variable to the folder of the built application, where no safe.sig is
    // delivered.
    const char* appBin = std::getenv("NORVANE_APP_BIN");
    ASSERT_NE(appBin, nullptr) << "run through ctest";
    EXPECT_FALSE(fs::exists(fs::path(appBin) / "safe.sig"));

    engine::SignatureLists lists;
    ASSERT_EQ(loadLists(platform::toWindowsPath(appBin), lists), std::nullopt);

    // The standard 68-byte anti-virus test file, put together here so that
    // no source file holds it whole.
    std::string testFile = std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
    // Guards the split literal: a slip in either half would change the length and give another
    // MD5.
    ASSERT_EQ(testFile.size(), 68u);
    EXPECT_EQ(engine::sigverdict(lists, hexOf(platform::md5(testFile))), Verdict::Threat);
    EXPECT_EQ(engine::sigverdict(lists, "6ce6f415d8475545be5ba114f208b0ff"), Verdict::Threat);
    EXPECT_EQ(engine::sigverdict(lists, "e4968ef99266df7c9a1f0637d2389dab"), Verdict::Threat);
    // The digest of empty content must be in the delivered clean list.
    EXPECT_EQ(engine::sigverdict(lists, hexOf(platform::md5(""))), Verdict::Clean);
}
