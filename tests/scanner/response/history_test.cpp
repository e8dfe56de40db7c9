// The scan history file and its records.

#include "scanner/response/history.h"

#include "platform/dates.h"
#include "scanner/response/response_fixture.h"
#include "support/file_contents.h"

using testing_support::contentOf;
using HistoryTest = testing_support::ResponseTest;

TEST_F(HistoryTest, AppendsOneLinePerDetectionAndClearingStartsAfresh)
{
    // Each line carries today's short date between the name and the path.
    const std::string today = platform::todayShortDate();
    ASSERT_TRUE(response::AppendHistory("a.exe", "C:\\x\\a.exe"));
    // The same detection appended twice gives two lines: records are not merged.
    ASSERT_TRUE(response::AppendHistory("a.exe", "C:\\x\\a.exe"));
    EXPECT_EQ(contentOf(app() / "threatlog.sig"),
              "a.exe|" + today + "|C:\\x\\a.exe\r\na.exe|" + today + "|C:\\x\\a.exe\r\n");
    EXPECT_EQ(response::loadHistory().size(), 2u);

    ASSERT_TRUE(response::clearHistory());
    EXPECT_FALSE(std::filesystem::exists(app() / "threatlog.sig"));
    // Clearing when no file exists still succeeds.
    EXPECT_TRUE(response::clearHistory());
    // A third argument becomes a fourth field after the path.
    ASSERT_TRUE(response::AppendHistory("b.exe", "C:\\b.exe", "could not be deleted"));
    EXPECT_EQ(contentOf(app() / "threatlog.sig"), "b.exe|" + today + "|C:\\b.exe|could not be deleted\r\n");
}

TEST_F(HistoryTest, LoadsOnlyTheRecordsWithTheirFields)
{
    // The file mixes CRLF and bare LF endings, an empty line, a line of spaces and a tab, and a
    // one-field line.
    temp_.write("app/threatlog.sig",
                "a.exe|1/2/26|C:\\a.exe\r\n\r\n  \t\r\nlonely\r\nb.exe|3/4/26|C:\\b.exe|note|more\n");
    // Blank and whitespace-only lines are dropped. A line with no separator is a one-field record,
    // and fields past the fourth are kept.
    const std::vector<response::TextRecord> expected{
        {"a.exe", "1/2/26", "C:\\a.exe"}, {"lonely"}, {"b.exe", "3/4/26", "C:\\b.exe", "note", "more"}};
    EXPECT_EQ(response::loadHistory(), expected);
}
