/*
 * Checks that encipherAfter, given an earlier prefix's cipher and that prefix's length, returns
 * exactly the bytes encipherChunks gives for the whole text. When the earlier part is one chunk or
 * shorter, it enciphers everything again, and it refuses an earlier cipher too short for its
 * stated length.
 */
#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/list_store.h"
#include "support/plain_list_text.h"

#include <gtest/gtest.h>

using namespace datafiles;

namespace {

// Each call derives a new key from the MD5 of listPassword(), and the derivation's result is
// dereferenced directly.
platform::TripleDes112Key listKey()
{
    return *platform::TripleDes112Key::derive(platform::md5(listPassword()));
}

}  // namespace

// Enciphering only what follows an earlier text gives the very bytes of
// enciphering the whole: whole chunks before, a final block or none after.
TEST(ChunkedCipherTest, EncipheringAfterAnEarlierTextGivesTheWholeText)
{
    // The earlier lengths cluster around 2000 and the additions around 8, so both sides of each
    // border are tried; an addition of 0 means nothing follows the earlier text.
    for (std::size_t earlier : {1001u, 1500u, 1992u, 1995u, 1999u, 2000u, 2001u, 5000u}) {
        for (std::size_t added : {0u, 1u, 7u, 8u, 999u, 1000u, 3001u}) {
            SCOPED_TRACE(std::to_string(earlier) + " + " + std::to_string(added));
            const std::string whole = testing_support::plainOfLength(earlier + added);
            std::string earlierCipher = whole.substr(0, earlier);
            // Every encipherment starts from its own freshly derived key, because the functions
            // take the key by non-const reference.
            platform::TripleDes112Key earlierKey = listKey();
            ASSERT_TRUE(encipherChunks(earlierCipher, earlierKey, {}));
            std::string expected = whole;
            platform::TripleDes112Key wholeKey = listKey();
            ASSERT_TRUE(encipherChunks(expected, wholeKey, {}));

            std::string bytes = whole;
            platform::TripleDes112Key key = listKey();
            ASSERT_TRUE(encipherAfter(bytes, earlierCipher, earlier, key, {}));
            EXPECT_TRUE(bytes == expected);
        }
    }
}

TEST(ChunkedCipherTest, AnEarlierTextOfOneChunkOrLessIsEncipheredAgain)
{
    const std::string whole = testing_support::plainOfLength(2500);
    platform::TripleDes112Key wholeKey = listKey();
    std::string expected = whole;
    ASSERT_TRUE(encipherChunks(expected, wholeKey, {}));
    platform::TripleDes112Key key = listKey();
    std::string bytes = whole;
    // With an earlier length of 1000 the bogus cipher text is ignored, and the result still
    // matches, so nothing of it was reused.
    ASSERT_TRUE(encipherAfter(bytes, "not the cipher of anything", 1000, key, {}));
    EXPECT_TRUE(bytes == expected);
    // An earlier cipher text shorter than its chunks is refused.
    bytes = whole;
    EXPECT_FALSE(encipherAfter(bytes, std::string(1000, 'x'), 2000, key, {}));
}
