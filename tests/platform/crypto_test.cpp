/*
 * Checks TripleDes112Key, built from the MD5 hash of a password. The final step pads any length up
 * to the next whole 8-byte block and strips the padding again. Plain encrypt and decrypt steps
 * carry the chain on to the next call, and a final step restarts it. Partial blocks, a wrong
 * password and inconsistent padding are refused.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

using platform::TripleDes112Key;

namespace {

// Equal passwords give equal keys, so each test can decrypt with a freshly built key.
TripleDes112Key keyOf(std::string_view password)
{
    auto key = TripleDes112Key::derive(platform::md5(password));
    EXPECT_TRUE(key);
    return std::move(*key);
}

std::string encryptedWhole(std::string text)
{
    auto key = keyOf("pw");
    EXPECT_TRUE(key.encryptFinal(text, 0));
    return text;
}

}  // namespace

TEST(TripleDes112Key, FinalStepPadsToTheNextWholeBlock)
{
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u}) {
        std::string text(length, 'a');
        auto key = keyOf("pw");
        ASSERT_TRUE(key.encryptFinal(text, 0));
        // A whole block gains a full block of padding: 8 bytes become 16, 7 become 8, and 0
        // becomes 8.
        EXPECT_EQ(text.size(), (length / 8 + 1) * 8) << length;
        ASSERT_TRUE(key.decryptFinal(text, 0));
        EXPECT_EQ(text, std::string(length, 'a'));
    }
}

TEST(TripleDes112Key, ChainRunsOnAcrossStepsAndRestartsAfterTheFinalOne)
{
    std::string whole = encryptedWhole("0123456789abcdefXYZ");

    auto key = keyOf("pw");
    std::string stepped = "0123456789abcdefXYZ";
    ASSERT_TRUE(key.encrypt(std::span(stepped).subspan(0, 8)));
    ASSERT_TRUE(key.encrypt(std::span(stepped).subspan(8, 8)));
    // Two 8-byte steps followed by a final step from offset 16 give the same bytes as one final
    // step over the whole text.
    ASSERT_TRUE(key.encryptFinal(stepped, 16));
    EXPECT_EQ(stepped, whole);

    std::string again = "0123456789abcdefXYZ";
    // The same key, used again after its final step, repeats that result, so the chain started
    // over.
    ASSERT_TRUE(key.encryptFinal(again, 0));
    EXPECT_EQ(again, whole);

    ASSERT_TRUE(key.decrypt(std::span(again).subspan(0, 16)));
    ASSERT_TRUE(key.decryptFinal(again, 16));
    EXPECT_EQ(again, "0123456789abcdefXYZ");
}

TEST(TripleDes112Key, RefusesPartialBlocksAndBadPadding)
{
    auto key = keyOf("pw");
    std::string partial(12, 'x');
    EXPECT_FALSE(key.encrypt(std::span(partial)));
    EXPECT_FALSE(key.decryptFinal(partial, 0));
    std::string empty;
    EXPECT_FALSE(keyOf("pw").decryptFinal(empty, 0));

    std::string wrongPassword = encryptedWhole("some list text");
    EXPECT_FALSE(keyOf("other").decryptFinal(wrongPassword, 0));

    // Last byte says 2 bytes of padding, the byte before disagrees.
    std::string plain = "1234567890abcd";
    // Sixteen bytes need no padding, so encrypt leaves the length as it is, and decryptFinal then
    // meets a last byte of 2 after a byte of 1.
    plain += "\x01\x02";
    auto raw = keyOf("pw");
    ASSERT_TRUE(raw.encrypt(std::span(plain)));
    EXPECT_FALSE(keyOf("pw").decryptFinal(plain, 0));
}
