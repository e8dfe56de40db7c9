// Control-connection replies read without trusting the server: codes of
// exactly three digits, where a one- or many-line reply ends, and the port
// of a passive-mode reply.

#include "nvlive/ftp_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace nvlive {
namespace {

TEST(FtpReply, CodesAreExactlyThreeDigits)
{
    const std::pair<std::string, int> cases[] = {
        {"220 Ready.\r\n", 220}, {"150-first\r\n", 150}, {"226\r\n", 226}, {"331", 331},
        {"2200 Ready.\r\n", 0},  {"-22 Ready.\r\n", 0},  {"+22 x\r\n", 0}, {"22 Ready.\r\n", 0},
        {"2x0 Ready.\r\n", 0},   {" 220 Ready\r\n", 0},  {"22", 0},        {"", 0},
        {"220x\r\n", 0},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(ftpReplyCode(text), code) << text;
}

TEST(FtpReply, LengthCoversTheWholeFirstReply)
{
    const std::pair<std::string, std::size_t> cases[] = {
        {"220 Ready.\r\n", 12},
        {"220 Ready.\r\n331 next\r\n", 12},
        {"220 Ready.", 0},
        {"220-Welcome\r\n", 0},
        {"220-Welcome\r\nmore text\r\n220 Ready.\r\n", 36},
        {"220-Welcome\r\n220-still\r\n220 Ready.\r\n230 x\r\n", 36},
        {"220-Welcome\r\n221 other\r\n", 0},
        {"220-Welcome\r\n220 Ready.", 0},
        // A first line without a code is one line, whatever follows.
        {"xyz-text\r\nxyz end\r\n", 10},
        {"\r\n", 2},
    };
    for (const auto& [text, length] : cases)
        EXPECT_EQ(ftpReplyLength(text), length) << text;
}

TEST(FtpReply, PassivePortComesFromSixNumbersUpTo255)
{
    const std::pair<std::string, std::optional<std::uint16_t>> cases[] = {
        {"227 Entering Passive Mode (127,0,0,1,4,1).\r\n", 1025},
        {"227 (10,1,2,3,255,255)\r\n", 65535},
        {"227 (10,1,2,3,0,1)\r\n", 1},
        {"227 (10,1,2,3,0,0)\r\n", std::nullopt},
        {"227 (127,0,0,1,256,1)\r\n", std::nullopt},
        {"227 (127,0,0,1,x,1)\r\n", std::nullopt},
        {"227 (127,0,0,1,4,1z)\r\n", std::nullopt},
        {"227 (127,0,0,1,-4,1)\r\n", std::nullopt},
        {"227 (127,0,0,1,99999999999999999999,1)\r\n", std::nullopt},
        {"227 (127,0,0,1,4)\r\n", std::nullopt},
        {"227 (127,0,0,1,4,1,7)\r\n", std::nullopt},
        {"227 (127,0,0,1,4,)\r\n", std::nullopt},
        {"227 (127,0,0,1,4,1\r\n", std::nullopt},
        {"227 127,0,0,1,4,1\r\n", std::nullopt},
        {"227 )(\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, port] : cases)
        EXPECT_EQ(ftpPassivePort(text), port) << text;
}

}  // namespace
}  // namespace nvlive
