// The "|"-separated line records: fields that hold line breaks or the
// separator stay in one line and come back as they were given.

#include "scanner/response/text_records.h"

#include <gtest/gtest.h>

#include <algorithm>

using response::parseRecords;
using response::recordLine;
using response::TextRecord;

namespace {

// How a Windows name spells "|" (U+F07C); a record field keeps it so.
const std::string kBar = "\xEF\x81\xBC";

}  // namespace

// Each field is written as both the first and third field. A correct line then has exactly one CR
// and one LF, both at its end, and exactly two "|", the separators. So line breaks inside a field
// never appear raw, and each field reads back as listed.
TEST(TextRecordsTest, FieldsWithLineBreaksAndBarsStayInOneLine)
{
    struct Case {
        std::string field;
        std::string readBack;
    };
    const Case cases[] = {
        {"setup.com\nz.com", "setup.com\nz.com"},
        {"a\r\nb.exe", "a\r\nb.exe"},
        {"trailing\r", "trailing\r"},
        {"\n", "\n"},
        {"C:\\x\\a|b.exe", "C:\\x\\a" + kBar + "b.exe"},
        {"|setup.com.qrt|", kBar + "setup.com.qrt" + kBar},
        {"C:\\x\\a" + kBar + "b.exe", "C:\\x\\a" + kBar + "b.exe"},
        {"plain.exe", "plain.exe"},
    };
    for (const Case& c : cases) {
        const std::string line = recordLine({c.field, "1/2/26", c.field});
        SCOPED_TRACE(testing::Message() << "field " << testing::PrintToString(c.field));
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\r'), 1);
        EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 2);
        EXPECT_TRUE(line.ends_with("\r\n"));
        EXPECT_EQ(parseRecords(line), (std::vector<TextRecord>{{c.readBack, "1/2/26", c.readBack}}));
    }
}

TEST(TextRecordsTest, TextWrittenBeforeFieldsWereMappedReadsTheSame)
{
    // The first line uses kBar in four of its five fields and ends with CRLF. The second has three
    // fields and ends with a bare LF. Both lines parse, and each record keeps its own field count.
    const std::string text = "a" + kBar + "b.exe|1/2/26|C:\\x\\a" + kBar + "b.exe|a" + kBar
        + "b.exe.qrt|644\r\nc.exe|3/4/26|C:\\\xC3\xA9t\xC3\xA9\\c.exe\n";
    EXPECT_EQ(parseRecords(text),
              (std::vector<TextRecord>{
                  {"a" + kBar + "b.exe", "1/2/26", "C:\\x\\a" + kBar + "b.exe", "a" + kBar + "b.exe.qrt", "644"},
                  {"c.exe", "3/4/26", "C:\\\xC3\xA9t\xC3\xA9\\c.exe"}}));
}
