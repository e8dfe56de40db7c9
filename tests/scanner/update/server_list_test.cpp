/*
 * Checks the two readers of a piece-number list. A server reply counts only when it starts with
 * two in-range numbers split by '|'; anything else gives no list. A saved list instead reads each
 * missing or unreadable number as zero. Saving writes the pair back with a CRLF ending.
 */
#include "scanner/update/server_list.h"

#include <gtest/gtest.h>

using namespace update;

TEST(ServerListTest, TwoLeadingNumbersAreTheList)
{
    struct Case {
        const char* text;
        std::optional<PieceNumbers> numbers;
    };
    // The largest accepted number is 1'000'000'000: one more, a minus sign, a leading non-digit or
    // an empty side rejects the whole reply. Text after the second number is ignored.
    const Case cases[] = {
        {"14|7", PieceNumbers{14, 7}},
        {"14|7\r\n", PieceNumbers{14, 7}},
        {" 14| 7 and more", PieceNumbers{14, 7}},
        {"0|0", PieceNumbers{0, 0}},
        {"14|7|9", PieceNumbers{14, 7}},
        {"1000000000|1", PieceNumbers{1'000'000'000, 1}},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"14", std::nullopt},
        {"14|", std::nullopt},
        {"|7", std::nullopt},
        {"x14|7", std::nullopt},
        {"-1|7", std::nullopt},
        {"1000000001|7", std::nullopt},
        {"99999999999999999999999|7", std::nullopt},
        {"<html>404</html>", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseServerList(c.text), c.numbers) << c.text;
}

TEST(ServerListTest, ASavedListReadsMissingNumbersAsZero)
{
    struct Case {
        const char* text;
        PieceNumbers numbers;
    };
    const Case cases[] = {
        {"12|7\r\n", {12, 7}}, {"", {0, 0}}, {"12", {12, 0}}, {"|7", {0, 7}}, {"x|y", {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSavedList(c.text), c.numbers) << c.text;
    // The saved form ends in CRLF, which the first saved-list case reads back as {12, 7}.
    EXPECT_EQ(savedListText({14, 7}), "14|7\r\n");
}
