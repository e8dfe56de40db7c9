// Size, time and speed texts of the download page.

#include "nvlive/transfer_texts.h"

#include <gtest/gtest.h>

namespace nvlive {
namespace {

TEST(SizeText, FollowsTheThreeRanges)
{
    // The cases step across each unit boundary. Up to 1023 the text is whole bytes. From 1024 it
    // is KB with two decimals, and 1048576 bytes still reads "1024.00 KB". MB starts only above
    // that, for example 2097152 bytes is 2.00 MB. Thousands commas appear only in the MB cases
    // shown here.
    const std::pair<double, std::string> cases[] = {
        {0, "0 Bytes"},
        {500, "500 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.00 KB"},  // falls between the two forms; the KB one is chosen
        {1536, "1.50 KB"},
        {1048576, "1024.00 KB"},
        {2097152, "2.00 MB"},
        {1048576.0 * 1234.5, "1,234.50 MB"},
        {1048576.0 * 1234567, "1,234,567.00 MB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(sizeText(bytes), text) << bytes;
}

TEST(ConvertTime, GivesHoursMinutesAndSeconds)
{
    // Seconds are split into hours, minutes and seconds, each padded to two digits. For example,
    // 75 gives 0 h, 1 min, 15 s, shown as "00:01:15", and 86399 gives "23:59:59".
    const std::pair<long long, std::string> cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {60, "00:01:00"}, {75, "00:01:15"}, {3600, "01:00:00"}, {86399, "23:59:59"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ConvertTime(seconds), text) << seconds;
}

TEST(SpeedText, KeepsTwoDecimalsWithoutALeadingZero)
{
    EXPECT_EQ(speedText(12.5), "12.50 Kbps");
    // Below one the integer part is dropped entirely, so 0.5 reads ".50" and not "0.50".
    EXPECT_EQ(speedText(0.5), ".50 Kbps");
    EXPECT_EQ(speedText(1234.25), "1234.25 Kbps");
}

}  // namespace
}  // namespace nvlive
