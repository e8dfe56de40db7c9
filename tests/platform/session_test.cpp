// The session calls, through the dry run only: no test can end a session.

#include "platform/session.h"

#include "support/file_contents.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using testing_support::contentOf;
using testing_support::TempFolder;

// Each case runs in a fresh folder, so the request file holds at most that option's line: 0, 1, 2
// and 8 each give one request, and 3, 4, -1 and 12 give none.
TEST(ExitWindows, MapsEachOptionToOneRequestAndOthersToNone)
{
    struct Case {
        int option;
        const char* line;  // nullptr: nothing asked
    };
    const Case cases[] = {{0, "logoff\n"}, {1, "shutdown\n"}, {2, "restart\n"}, {8, "poweroff\n"},
                          {3, nullptr},    {4, nullptr},      {-1, nullptr},    {12, nullptr}};
    for (const Case& c : cases) {
        TempFolder temp;
        platform::DryRunSession session(temp.path() / "requests");
        // The return value says whether a request was written.
        bool asked = platform::clsExitWindows(session).ExitWindows(c.option);
        EXPECT_EQ(asked, c.line != nullptr) << c.option;
        // For an option that makes no request, the file must read as empty.
        EXPECT_EQ(contentOf(temp.path() / "requests"), c.line ? c.line : "") << c.option;
    }
}

TEST(ExitWindows, TheDryRunAppendsOneLinePerRequest)
{
    TempFolder temp;
    platform::DryRunSession session(temp.path() / "requests");
    platform::clsExitWindows exit(session);
    // Both calls go to one object, so the lines append in call order rather than replace each
    // other.
    EXPECT_TRUE(exit.ExitWindows(2));
    EXPECT_TRUE(exit.ExitWindows(0));
    EXPECT_EQ(contentOf(temp.path() / "requests"), "restart\nlogoff\n");
}
