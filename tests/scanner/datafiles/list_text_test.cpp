// Which deciphered bytes are a list: any text, whatever stands beside the
// digests; and what a wrong password gives, which is refused.

#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/list_store.h"
#include "scanner/datafiles/list_text.h"
#include "support/plain_list_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;
using namespace datafiles;
using testing_support::DriveC;
using testing_support::plainOfLength;
using testing_support::TempFolder;

namespace {

// A list as a vendor might write it: a header line, then a digest and a
// name on each line, cut or filled with spaces to length.
std::string listOfLength(std::size_t length)
{
    std::string text = "Norvane threat list, version 7\r\n";
    for (int i = 0; text.size() < length; ++i)
        text += "fedcba9876543210fedcba98765432" + std::to_string(10 + i % 90) + "\tTrojan.Agent." + std::to_string(i)
            + "\r\n";
    text.resize(length, ' ');
    return text;
}

std::string encipher(std::string plain, const std::string& password)
{
    auto key = platform::TripleDes112Key::derive(platform::md5(password));
    EXPECT_TRUE(key && encipherChunks(plain, *key, {}));
    return plain;
}

// Nullopt when the padding of the final block does not fit.
std::optional<std::string> decipher(std::string cipher, const std::string& password)
{
    auto key = platform::TripleDes112Key::derive(platform::md5(password));
    if (!key || !decipherChunks(cipher, *key, {}))
        return std::nullopt;
    return cipher;
}

}  // namespace

TEST(ListText, AnyTextIsAListControlBytesAndNonTextAreNot)
{
    const std::string digest = "0123456789abcdef0123456789abcdef";
    std::string padded = plainOfLength(1995) + std::string(5, '\x05');  // a cipher ending on a chunk border
    struct Case {
        std::string text;
        bool list;
    } cases[] = {
        {"", true},
        {"0123456789abcdefABCDEF \r\n", true},
        {padded, true},
        {"Norvane threat list, version 7\r\n" + digest + "\r\n", true},
        {digest + "\tTrojan.Agent\r\n" + digest + "\tWorm.Net-Share (2024)\r\n", true},
        {digest + "\nLF only\n", true},
        {listOfLength(2000), true},
        {digest + " Wurm.Größe Троян 木马\r\n", true},
        {digest + " Árbol 🐛\r\n", true},                        // UTF-8 with bytes Windows-1252 leaves undefined
        {digest + " K\xF6ln \xE9t\xE9 Stra\xDF\r\n", true},     // Latin-1
        {digest + " \x93quoted\x94 \x80 \x96 dash\r\n", true},  // Windows-1252 beyond Latin-1
        {"0123456789abcdef\t", true},
        {"0123456789abcdeg", true},
        {"\xC3\xA9", true},
        {digest + " \xE6\x9C", true},                           // cut short as UTF-8, but Windows-1252 text
        {plainOfLength(1995) + std::string(5, '\x04'), false},  // no padding
        {plainOfLength(995) + std::string(5, '\x05'), false},   // padding comes back only on a chunk border
        {std::string("00\0", 3), false},
        {digest + "\x01", false},
        {digest + "\x08", false},
        {digest + "\x0B", false},
        {digest + "\x0C", false},
        {digest + "\x1A", false},
        {digest + "\x1B[0m", false},
        {digest + "\x1F", false},
        {digest + "\x7F", false},
        {digest + " \x81", false},              // undefined in Windows-1252, no UTF-8
        {digest + " \xC3\xA9 \x9D", false},     // a lone continuation byte
        {digest + " \xC0\x81", false},          // an overlong form
        {digest + " \xED\xA0\x81", false},      // a surrogate
        {digest + " \xF4\x90\x80\x81", false},  // beyond U+10FFFF
        {digest + " \xE6\x81", false},          // cut short
    };
    for (const Case& c : cases)
        EXPECT_EQ(isListText(c.text), c.list) << testing::PrintToString(c.text.substr(0, 80));
}

TEST(ListText, WhatAWrongPasswordGivesIsRefused)
{
    // A cipher of whole chunks has no padding to check; a shorter one's
    // final block pads correctly under one wrong password in about 256.
    for (std::size_t size : {100u, 2000u, 100000u}) {
        std::string cipher = encipher(listOfLength(size), listPassword());
        ASSERT_TRUE(decipher(cipher, listPassword()));
        int results = 0;
        for (int i = 0; results < 20; ++i) {
            std::string password = "wrong-" + std::to_string(i);
            std::optional<std::string> garbage = decipher(cipher, password);
            if (!garbage)
                continue;
            ++results;
            EXPECT_FALSE(isListText(*garbage)) << size << " bytes, " << password;
        }
    }
}

TEST(ListText, AFewBytesFromAWrongPasswordPassOnlyByChance)
{
    // An 8-byte list deciphers under a wrong password to 8 to 15 random
    // bytes, which look like text about one time in nine.
    std::string cipher = encipher("1a2b3c4d", listPassword());
    int fitting = 0;
    int passing = 0;
    for (int i = 0; i < 20000; ++i)
        if (std::optional<std::string> garbage = decipher(cipher, "wrong-" + std::to_string(i))) {
            ++fitting;
            passing += isListText(*garbage);
        }
    ASSERT_GT(fitting, 40);
    EXPECT_LT(passing * 4, fitting);
}

TEST(ListText, TheStoreHandsOutListsWithTextBesideTheDigests)
{
    TempFolder temp;
    DriveC drive(temp.path());
    EzCryptoApi store = makeListStore();
    for (const std::string& plain :
         {std::string("Norvane threat list, version 7\r\nfedcba9876543210fedcba9876543210\r\n"), listOfLength(2000),
          listOfLength(100000), std::string("fedcba9876543210fedcba9876543210\tWurm.Größe\r\n"),
          std::string("fedcba9876543210fedcba9876543210\tK\xF6ln\r\n")}) {
        SCOPED_TRACE(plain.size());
        temp.write("data.sig", plain);
        ASSERT_TRUE(store.EncryptFile("C:\\data.sig").ok());
        std::string deciphered;
        CryptResult result = store.DecryptToMemory("C:\\data.sig", deciphered);
        EXPECT_TRUE(result.ok()) << result.text;
        EXPECT_EQ(deciphered, plain);
    }
}
