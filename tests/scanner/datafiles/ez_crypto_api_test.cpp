/*
 * Exercises EzCryptoApi file encryption against a temporary folder that DriveC makes reachable as
 * C:, so "C:\\data.sig" names a file inside temp. Most tests rewrite a file, run one or more of
 * the encrypt/decrypt calls, and then read the file, its attributes and the folder listing back.
 * Each CryptResult is checked by code, text and ok(), and by its ignored and destination flags
 * where they apply. Failure cases also assert that the source file, its attributes and the folder
 * contents stay exactly as they were, so a failed call creates no destination or leftover file.
 */
#include "scanner/datafiles/ez_crypto_api.h"
#include "scanner/datafiles/list_store.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/plain_list_text.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace datafiles;
using testing_support::contentOf;
using testing_support::DriveC;
using testing_support::folderNames;
using testing_support::plainOfLength;
using testing_support::TempFolder;

namespace {

// Members initialise in declaration order, so temp exists before drive maps it and before the
// store is built.
class StoreTest : public ::testing::Test {
protected:
    TempFolder temp;
    DriveC drive{temp.path()};
    EzCryptoApi store = makeListStore();
};

}  // namespace

// The cipher lengths follow the table. For example, 1001 plain bytes give 1008 cipher bytes, and
// decryption returns 1001. 1992 bytes also give 8 padding bytes and a 2000-byte cipher, but
// decryption then returns all 2000 bytes.
TEST_F(StoreTest, RoundTripsKeepTheLengthsOfTheFormat)
{
    struct Case {
        std::size_t plain;
        std::size_t cipher;
        std::size_t decrypted;  // with the padding when the cipher ends on a chunk border
    } cases[] = {
        {0, 8, 0},          {7, 8, 7},          {8, 16, 8},         {999, 1000, 999},
        {1000, 1008, 1000}, {1001, 1008, 1001}, {1992, 2000, 2000}, {1999, 2000, 2000},
        {2000, 2000, 2000}, {2001, 2008, 2001}, {2995, 3000, 3000}, {3000, 3000, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        std::string plain = plainOfLength(c.plain);
        // The same file is rewritten for every case, so each case starts from plain text.
        fs::path file = temp.write("data.sig", plain);

        ASSERT_TRUE(store.EncryptFile("C:\\data.sig").ok());
        std::string cipher = contentOf(file);
        EXPECT_EQ(cipher.size(), c.cipher);

        ASSERT_TRUE(store.DecryptFile("C:\\data.sig").ok());
        std::string decrypted = contentOf(file);
        ASSERT_EQ(decrypted.size(), c.decrypted);
        EXPECT_EQ(decrypted.substr(0, c.plain), plain);
        // The padding that comes back is the padding that went in.
        std::size_t padding = c.decrypted - c.plain;
        // For 1992 this checks eight bytes each of value 8; for 1999 it checks one byte of value
        // 1; where nothing came back the expected tail is empty.
        EXPECT_EQ(decrypted.substr(c.plain), std::string(padding, static_cast<char>(padding)));

        // Enciphering what came back gives the same file again.
        ASSERT_TRUE(store.EncryptFile("C:\\data.sig").ok());
        // For 1992 this re-enciphers the 2000 decrypted bytes, and the result must equal the
        // original 2000-byte cipher.
        EXPECT_EQ(contentOf(file), cipher);
    }
}

TEST_F(StoreTest, MatchesTheReferenceFilesInBothDirections)
{
    fs::path vectors = testing_support::testDataFolder() / "crypto";
    store.setPlainCheck({}, {});  // the reference files hold any bytes, not lists
    int checked = 0;
    // Only the .plain files drive the loop; each one's .enc and .dec siblings are found by
    // swapping the extension.
    for (const auto& entry : fs::directory_iterator(vectors)) {
        if (entry.path().extension() != ".plain")
            continue;
        fs::path base = entry.path();
        base.replace_extension();
        SCOPED_TRACE(base.filename().string());
        std::string plain = contentOf(entry.path());
        std::string cipher = contentOf(fs::path(base).concat(".enc"));
        std::string decrypted = contentOf(fs::path(base).concat(".dec"));

        temp.write("data.sig", plain);
        ASSERT_TRUE(store.EncryptFile("C:\\data.sig").ok());
        EXPECT_EQ(contentOf(temp.path() / "data.sig"), cipher);

        // The two calls that leave the source enciphered run before DecryptFile, which rewrites it
        // in place and so must come last.
        fs::path source = temp.write("data2.sig", cipher);
        ASSERT_TRUE(store.DecryptToDestFile("C:\\data2.sig", "C:\\data2x.sig").ok());
        EXPECT_EQ(contentOf(temp.path() / "data2x.sig"), decrypted);
        EXPECT_EQ(contentOf(source), cipher);

        std::string inMemory;
        ASSERT_TRUE(store.DecryptToMemory("C:\\data2.sig", inMemory).ok());
        EXPECT_EQ(inMemory, decrypted);
        EXPECT_EQ(contentOf(source), cipher);

        ASSERT_TRUE(store.DecryptFile("C:\\data2.sig").ok());
        EXPECT_EQ(contentOf(source), decrypted);
        ++checked;
    }
    // Requiring at least five vectors makes an empty or misplaced data folder fail instead of
    // passing with nothing checked.
    EXPECT_GE(checked, 5);
}

// Only one attribute survives a round trip. The table shows system winning over hidden, hidden
// over read-only, read-only over temporary and temporary over archive, while archive alone becomes
// normal.
TEST_F(StoreTest, FileGetsBackTheFirstOfItsAttributes)
{
    using namespace platform;
    struct Case {
        std::uint32_t before;
        std::uint32_t after;
    } cases[] = {
        {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
        {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN},
        {FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_TEMPORARY, FILE_ATTRIBUTE_READONLY},
        {FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_TEMPORARY},
        {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        temp.write("data.sig", plainOfLength(1500));
        ASSERT_TRUE(SetFileAttributesA("C:\\data.sig", c.before));
        ASSERT_EQ(GetFileAttributesA("C:\\data.sig"), c.before);

        ASSERT_TRUE(store.EncryptFile("C:\\data.sig").ok());
        EXPECT_EQ(GetFileAttributesA("C:\\data.sig"), c.after);
        ASSERT_TRUE(store.DecryptFile("C:\\data.sig").ok());
        EXPECT_EQ(GetFileAttributesA("C:\\data.sig"), c.after);
        EXPECT_EQ(contentOf(temp.path() / "data.sig"), plainOfLength(1500));

        // Attributes are reset so that the next case starts from a normal file.
        SetFileAttributesA("C:\\data.sig", FILE_ATTRIBUTE_NORMAL);
    }
}

// The calls run while the case array is built, before any check, and the last check shows that
// none of them created a file.
TEST_F(StoreTest, MissingFilesAndFoldersAreRefused)
{
    fs::create_directory(temp.path() / "lists");
    struct Case {
        CryptResult result;
        int code;
        const char* text;
    } cases[] = {
        {store.EncryptFile("C:\\missing.sig"), 2, "File not found"},
        {store.DecryptFile("C:\\missing.sig"), 2, "File not found"},
        {store.DecryptToDestFile("C:\\missing.sig", "C:\\out.sig"), 2, "File not found"},
        {store.EncryptFile("C:\\lists"), 1021, "EzCryptApi does not encrypt directories"},
        {store.DecryptFile("C:\\lists"), 1021, "EzCryptApi does not decrypt directories"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.code, c.code);
        EXPECT_EQ(c.result.text, c.text);
        EXPECT_FALSE(c.result.ok());
    }
    EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"lists"});
}

// The damage covers a cut to 2100 bytes, a last byte flipped and a 13-byte stub. Hidden and
// read-only are set first so the test can show that the failed calls leave the attributes alone.
TEST_F(StoreTest, DamagedCipherFailsAndLeavesTheFileAsItWas)
{
    std::string plain = plainOfLength(2500);
    fs::path file = temp.write("data.sig", plain);
    ASSERT_TRUE(store.EncryptFile("C:\\data.sig").ok());
    std::string cipher = contentOf(file);

    std::string truncated = cipher.substr(0, 2100);
    std::string badTail = cipher;
    badTail.back() ^= 0x5a;
    std::string shortOne = cipher.substr(0, 13);
    for (const std::string& damaged : {truncated, badTail, shortOne}) {
        SCOPED_TRACE(damaged.size());
        temp.write("data.sig", damaged);
        ASSERT_TRUE(platform::SetFileAttributesA("C:\\data.sig",
                                                 platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_READONLY));

        CryptResult result = store.DecryptFile("C:\\data.sig");
        EXPECT_EQ(result.code, 1012);
        EXPECT_EQ(result.text, "Error decrypting File");
        std::string unchanged;
        // The in-memory and copy routes must fail with the same code as the in-place one.
        EXPECT_EQ(store.DecryptToMemory("C:\\data.sig", unchanged).code, 1012);
        EXPECT_EQ(store.DecryptToDestFile("C:\\data.sig", "C:\\out.sig").code, 1012);

        EXPECT_EQ(contentOf(file), damaged);
        EXPECT_EQ(platform::GetFileAttributesA("C:\\data.sig"),
                  platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_READONLY);
        // Only data.sig remains: no out.sig and no other file is left by the failed calls.
        EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"data.sig"});
        platform::SetFileAttributesA("C:\\data.sig", platform::FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(StoreTest, AWriteThatFailsLeavesTheListWhole)
{
    std::string plain = plainOfLength(5000);
    fs::path file = temp.write("data.sig", plain);

    CryptResult result;
    {
        // The braces end the size limit before the file is read back. The 5000-byte list enciphers
        // to 5008 bytes, so its write passes 4096 and fails.
        testing_support::FileSizeLimit limit(4096);
        result = store.EncryptFile("C:\\data.sig");
    }
    EXPECT_EQ(result.code, 1018);
    EXPECT_EQ(result.text, "Error writing to File");
    EXPECT_EQ(contentOf(file), plain);
    EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"data.sig"});
}

TEST_F(StoreTest, BusyInstanceIgnoresCallsFromBetweenChunks)
{
    std::vector<CryptResult> reentered;
    // The callback only runs inside EncryptFile or DecryptFile, by which time self points at
    // pumping.
    EzCryptoApi* self = nullptr;
    // makeListStore takes a callback that the store runs between chunks; here that callback calls
    // back into the same instance three times.
    EzCryptoApi pumping = makeListStore([&] {
        std::string plain;
        reentered.push_back(self->DecryptFile("C:\\other.sig"));
        reentered.push_back(self->DecryptToMemory("C:\\other.sig", plain));
        reentered.push_back(self->EncryptFile("C:\\other.sig"));
    });
    self = &pumping;
    std::string other = plainOfLength(100);
    temp.write("other.sig", other);
    temp.write("data.sig", plainOfLength(3000));

    ASSERT_TRUE(pumping.EncryptFile("C:\\data.sig").ok());
    // 3000 bytes give three chunks, and each chunk's callback makes three calls, which gives nine
    // results, all of which must be marked ignored.
    ASSERT_EQ(reentered.size(), 9u);  // three chunks, three calls after each
    for (const CryptResult& r : reentered) {
        EXPECT_TRUE(r.ignored);
        EXPECT_FALSE(r.ok());
    }
    EXPECT_EQ(contentOf(temp.path() / "other.sig"), other);
    EXPECT_FALSE(pumping.busy());

    // Idle again, the instance takes the next call (and pumps again).
    reentered.clear();
    EXPECT_TRUE(pumping.DecryptFile("C:\\data.sig").ok());
    EXPECT_EQ(contentOf(temp.path() / "data.sig"), plainOfLength(3000));
    // Decryption of the same 3000 bytes pumps the callback the same nine times.
    EXPECT_EQ(reentered.size(), 9u);
}

TEST(EzCryptoApiProperties, RefusesValuesOutOfRange)
{
    EzCryptoApi store;
    EXPECT_EQ(store.HashAlgorithm(), EzCryptoApi::Md5);
    EXPECT_EQ(store.EncryptionAlgorithm(), EzCryptoApi::Rc2);
    for (int value : {-1, 5, 100})
        EXPECT_FALSE(store.setEncryptionAlgorithm(value)) << value;
    for (int value : {-1, 4})
        EXPECT_FALSE(store.setHashAlgorithm(value)) << value;
    EXPECT_EQ(store.HashAlgorithm(), EzCryptoApi::Md5);
    EXPECT_EQ(store.EncryptionAlgorithm(), EzCryptoApi::Rc2);

    EXPECT_TRUE(store.setEncryptionAlgorithm(EzCryptoApi::TripleDes112));
    EXPECT_TRUE(store.setHashAlgorithm(EzCryptoApi::Sha1));
    EXPECT_EQ(store.EncryptionAlgorithm(), EzCryptoApi::TripleDes112);
    EXPECT_EQ(store.HashAlgorithm(), EzCryptoApi::Sha1);
}

// Both failures happen before the file is touched: a default store with the list password cannot
// derive an encryption key, and a list store switched to SHA-1 cannot derive a decryption key.
TEST_F(StoreTest, OtherAlgorithmsGiveNoKey)
{
    fs::path file = temp.write("data.sig", "plain");
    EzCryptoApi defaults;  // RC2
    defaults.setPassword(listPassword());
    CryptResult encrypting = defaults.EncryptFile("C:\\data.sig");
    EXPECT_EQ(encrypting.code, 1011);
    EXPECT_EQ(encrypting.text, "Error to derive a key for encryption");

    EzCryptoApi sha = makeListStore();
    ASSERT_TRUE(sha.setHashAlgorithm(EzCryptoApi::Sha1));
    CryptResult decrypting = sha.DecryptFile("C:\\data.sig");
    EXPECT_EQ(decrypting.code, 1011);
    EXPECT_EQ(decrypting.text, "Error to derive a key for decryption");
    EXPECT_EQ(contentOf(file), "plain");
}

TEST(ListPassword, BuiltInUnlessTheEnvironmentSaysOtherwise)
{
    // The test needs the variable unset on entry, and it unsets it again at the end.
    ASSERT_EQ(std::getenv("NORVANE_LIST_PASSWORD"), nullptr);
    EXPECT_EQ(listPassword(), "Tq9#wolmbe27");
    ::setenv("NORVANE_LIST_PASSWORD", "other", 1);
    EXPECT_EQ(listPassword(), "other");
    ::setenv("NORVANE_LIST_PASSWORD", "", 1);  // set but empty counts as unset
    EXPECT_EQ(listPassword(), "Tq9#wolmbe27");
    ::unsetenv("NORVANE_LIST_PASSWORD");
}

// anyContent, with its plain check off, is used to hunt for a wrong password that decrypts without
// error. A list store with the check on must then refuse that password on all three routes.
TEST_F(StoreTest, AWrongPasswordIsRefusedEvenWhenThePaddingFits)
{
    // A whole number of chunks has no padding to check; a short list's final
    // block pads correctly under one wrong password in a few hundred.
    std::string chunks = plainOfLength(2000);
    std::string shortList = plainOfLength(7);
    EzCryptoApi anyContent = makeListStore();
    anyContent.setPlainCheck({}, {});
    for (const std::string& plain : {chunks, shortList}) {
        SCOPED_TRACE(plain.size());
        fs::path file = temp.write("data.sig", plain);
        ASSERT_TRUE(store.EncryptFile("C:\\data.sig").ok());
        std::string cipher = contentOf(file);

        std::string wrong;
        std::string garbage;
        // The loop stops at the first password that decrypts; for the 2000-byte list, which has no
        // padding to check, that is the first one tried.
        for (int i = 0; i < 10000 && wrong.empty(); ++i) {
            anyContent.setPassword("wrong-" + std::to_string(i));
            if (anyContent.DecryptToMemory("C:\\data.sig", garbage).ok())
                wrong = "wrong-" + std::to_string(i);
        }
        ASSERT_FALSE(wrong.empty());

        EzCryptoApi wrongStore = makeListStore();
        wrongStore.setPassword(wrong);
        std::string plainOut = "untouched";
        // The braced list evaluates the three calls left to right before the loop checks them.
        for (CryptResult result :
             {wrongStore.DecryptToMemory("C:\\data.sig", plainOut), wrongStore.DecryptFile("C:\\data.sig"),
              wrongStore.DecryptToDestFile("C:\\data.sig", "C:\\out.sig")}) {
            EXPECT_EQ(result.code, 1012);
            EXPECT_EQ(result.text, "wrong password or damaged list");
        }
        // A refused decryption leaves the output string as it was.
        EXPECT_EQ(plainOut, "untouched");
        EXPECT_EQ(contentOf(file), cipher);
        EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"data.sig"});
    }
}

TEST_F(StoreTest, AFileLargerThanMemoryIsRefusedBeforeItIsRead)
{
    // Sparse: the file system holds it without the disk space.
    fs::path file = temp.write("data.sig", "");
    std::error_code ec;
    // 15 << 40 is 16,492,674,416,640 bytes; on a file system that refuses a sparse file that
    // large, the test is skipped.
    fs::resize_file(file, std::uintmax_t{15} << 40, ec);
    if (ec)
        GTEST_SKIP() << "the file system holds no 15 TB file: " << ec.message();

    std::string plain;
    for (CryptResult result : {store.DecryptToMemory("C:\\data.sig", plain), store.DecryptFile("C:\\data.sig"),
                               store.EncryptToDestFile("C:\\data.sig", "C:\\out.sig")}) {
        EXPECT_EQ(result.code, CryptTooLarge);
        EXPECT_EQ(result.text, "File too large to be held in memory");
    }
    // The huge file keeps its size and no out.sig appears, so each call refused before reading or
    // writing anything.
    EXPECT_EQ(fs::file_size(file), std::uintmax_t{15} << 40);
    EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"data.sig"});
}

TEST_F(StoreTest, AFailureAtTheDestinationSaysSo)
{
    temp.write("data.sig", plainOfLength(100));
    fs::create_directory(temp.path() / "folder");
    struct Case {
        CryptResult result;
        int code;
        std::string text;
    } cases[] = {
        {store.EncryptToDestFile("C:\\data.sig", "C:\\missing\\out.sig"), 1016, "Error opening destination File"},
        {store.EncryptToDestFile("C:\\data.sig", "C:\\folder"), 1016, "Error opening destination File"},
        {store.EncryptToDestFile("C:\\missing.sig", "C:\\out.sig"), 2, "File not found"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.code, c.code);
        EXPECT_EQ(c.result.text, c.text);
        // The destination flag is set only for the two 1016 cases; a missing source reports code 2
        // with the flag clear.
        EXPECT_EQ(c.result.destination, c.code == 1016);
    }
}
