// "LIST" output in its Unix and DOS forms.

#include "nvlive/ftp_listing.h"

#include <gtest/gtest.h>

namespace nvlive {
namespace {

// The year given to the parser for Unix lines that show a time instead of a year; the first row
// expects it in the date.
constexpr int kThisYear = 2026;

TEST(FtpListing, ParsesEachFormAsATable)
{
    struct Case {
        std::string line;
        std::string name;
        std::string target;
        bool directory;
        std::int32_t size;
        ListingDate date;
    };
    // In the Unix rows the expected date keeps hour and minute at 0 even when the line shows
    // 12:00, while the DOS rows keep their times (12:00PM as 12, 09:15AM as 9:15) and read the
    // two-digit years 24 and 23 as 2024 and 2023. The link to v2/setup is expected as a directory
    // and the one to v2/setup.exe as a file.
    const Case cases[] = {
        {"drwxr-xr-x   2 owner group     4096 Jan  5 12:00 two words",
         "two words",
         "",
         true,
         4096,
         {kThisYear, 1, 5, 0, 0}},
        {"lrwxrwxrwx   1 owner group        9 Mar 10  2023 latest -> v2/setup",
         "latest -> v2/setup",
         "v2/setup",
         true,
         9,
         {2023, 3, 10, 0, 0}},
        {"lrwxrwxrwx   1 owner group        9 Mar 10  2023 current -> v2/setup.exe",
         "current -> v2/setup.exe",
         "v2/setup.exe",
         false,
         9,
         {2023, 3, 10, 0, 0}},
        {"-rw-r--r--   1 owner group   123456 Dec 31  2024 setup.exe",
         "setup.exe",
         "",
         false,
         123456,
         {2024, 12, 31, 0, 0}},
        {"01-05-24  12:00PM       <DIR>          tools", "tools", "", true, 0, {2024, 1, 5, 12, 0}},
        {"11-30-23  09:15AM              2048 read me.txt", "read me.txt", "", false, 2048, {2023, 11, 30, 9, 15}},
    };
    for (const Case& c : cases) {
        // Each line gets the "\r\n" ending the parser sees in real output. Item is counted from 1,
        // as Item(1) with a count of 1 shows.
        const CFtpFiles files = parseListing(c.line + "\r\n", kThisYear);
        ASSERT_EQ(files.Count(), 1u) << c.line;
        const CFtpFile& file = files.Item(1);
        EXPECT_EQ(file.Filename, c.name) << c.line;
        EXPECT_EQ(file.FilePath, c.target) << c.line;
        EXPECT_EQ(file.IsDirectory, c.directory) << c.line;
        EXPECT_EQ(file.FileSize, c.size) << c.line;
        EXPECT_EQ(file.LastWriteTime, c.date) << c.line;
    }
}

TEST(FtpListing, KeepsUnixOwnerGroupAndPermissions)
{
    // Single spaces between fields parse as well as the padded columns above.
    const CFtpFiles files = parseListing("-rw-r----- 1 joe staff 10 Feb 2 2020 a.bin\r\n", kThisYear);
    ASSERT_EQ(files.Count(), 1u);
    EXPECT_EQ(files.Item(1).Permissions, "-rw-r-----");
    EXPECT_EQ(files.Item(1).Owner, "joe");
    EXPECT_EQ(files.Item(1).Group, "staff");
}

TEST(FtpListing, DropsTotalsDotsAndEmptyLinesAndKeepsOrder)
{
    // The total line, "." and "..", and the empty line yield no entries. The last line ends in a
    // bare "\n" and still counts.
    const CFtpFiles files = parseListing("total 12\r\n"
                                         "drwxr-xr-x 2 o g 4096 Jan 5 12:00 .\r\n"
                                         "drwxr-xr-x 2 o g 4096 Jan 5 12:00 ..\r\n"
                                         "\r\n"
                                         "-rw-r--r-- 1 o g 1 Jan 5 12:00 b\r\n"
                                         "-rw-r--r-- 1 o g 2 Jan 5 12:00 a\n",
                                         kThisYear);
    // b comes before a: entries keep the listing's order and are not sorted.
    ASSERT_EQ(files.Count(), 2u);
    EXPECT_EQ(files.Item(1).Filename, "b");
    EXPECT_EQ(files.Item(2).Filename, "a");
}

TEST(FtpListing, UnreadableFieldsKeepTheirDefaults)
{
    // A size that is no number and a month that is no month still give one entry, with size 0 and
    // the default date.
    const CFtpFiles files = parseListing("-rw-r--r-- 1 o g big Foo 5 12:00 odd\r\n", kThisYear);
    ASSERT_EQ(files.Count(), 1u);
    EXPECT_EQ(files.Item(1).FileSize, 0);
    EXPECT_EQ(files.Item(1).LastWriteTime, ListingDate{});
}

TEST(FtpListing, SizesAreKnownOnlyWhenTheyFit)
{
    struct Case {
        std::string line;
        FileSizeState state;
        std::int32_t size;
    };
    // The edges of a 32-bit signed size: 2,147,483,647 is known and 2,147,483,648 is unreadable.
    // Negative sizes that fit, the DOS <DIR> marker and -1 are unknown. A leading plus, trailing
    // letters and twenty digits are unreadable. FileSize is 0 in every row whose size is not
    // known.
    const Case cases[] = {
        {"-rw-r--r-- 1 o g 123 Jan 5 12:00 f", FileSizeState::Known, 123},
        {"-rw-r--r-- 1 o g 0 Jan 5 12:00 f", FileSizeState::Known, 0},
        {"-rw-r--r-- 1 o g 2147483647 Jan 5 12:00 f", FileSizeState::Known, 2147483647},
        {"-rw-r--r-- 1 o g -5000 Jan 5 12:00 f", FileSizeState::Unknown, 0},
        {"-rw-r--r-- 1 o g -99999999999999999999 Jan 5 12:00 f", FileSizeState::Unreadable, 0},
        {"-rw-r--r-- 1 o g 2147483648 Jan 5 12:00 f", FileSizeState::Unreadable, 0},
        {"-rw-r--r-- 1 o g 99999999999999999999 Jan 5 12:00 f", FileSizeState::Unreadable, 0},
        {"-rw-r--r-- 1 o g 12x Jan 5 12:00 f", FileSizeState::Unreadable, 0},
        {"-rw-r--r-- 1 o g +12 Jan 5 12:00 f", FileSizeState::Unreadable, 0},
        {"01-05-24  12:00PM       <DIR>          tools", FileSizeState::Unknown, 0},
        {"01-05-24  12:00PM       -1 f", FileSizeState::Unknown, 0},
        {"01-05-24  12:00PM       3000000000 f", FileSizeState::Unreadable, 0},
    };
    for (const Case& c : cases) {
        const CFtpFiles files = parseListing(c.line + "\r\n", kThisYear);
        ASSERT_EQ(files.Count(), 1u) << c.line;
        EXPECT_EQ(files.Item(1).SizeState, c.state) << c.line;
        EXPECT_EQ(files.Item(1).FileSize, c.size) << c.line;
    }
}

}  // namespace
}  // namespace nvlive
