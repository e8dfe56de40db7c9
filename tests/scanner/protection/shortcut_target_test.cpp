// The local base path read from shortcut files, whole and cut short.

#include "scanner/protection/shortcut_target.h"

#include "support/shortcut_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using protection::readShortcut;
using protection::ShortcutTarget;
using protection::TargetGap;
using testing_support::shortcutBytes;

const std::string kTarget = "C:\\WINDOWS\\system32\\rundll32.exe";

}  // namespace

// Each case builds a whole shortcut with the given ID list size and base path offset, so the
// reader must reach the base path by following both numbers. The sizes include 0 and the largest
// 16-bit value, 0xFFFF. A path that ends before the end of the file is neither a gap nor cut
// short.
TEST(ShortcutTarget, TheBasePathIsReadWhereTheOffsetsSay)
{
    struct Case {
        const char* what;
        std::uint16_t idListSize;
        std::uint32_t basePathOffset;
    };
    const Case cases[] = {
        {"a usual shortcut", 20, 28},
        {"an empty ID list", 0, 28},
        {"the largest ID list", 0xFFFF, 28},
        {"the base path further into the link info", 20, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShortcutTarget target = readShortcut(shortcutBytes(kTarget, c.idListSize, c.basePathOffset));
        EXPECT_TRUE(target.hasLinkHeader);
        EXPECT_EQ(target.localBasePath, kTarget);
        EXPECT_FALSE(target.gap);
        EXPECT_FALSE(target.cutShort);
    }
}

TEST(ShortcutTarget, AFileShorterThanItsOffsetsGivesWhatIsThere)
{
    const std::string whole = shortcutBytes(kTarget);
    // With the default 20-byte ID list, link info starts at 98 (78 + 20). Its base path offset of
    // 28 puts the text at 126.
    const std::size_t linkInfo = 78 + 20;
    const std::size_t basePath = linkInfo + 28;
    struct Case {
        std::size_t length;
        std::optional<TargetGap> gap;
        std::string text;
        bool cutShort;
    };
    // The ID list size ends at 78, so 77 bytes give NoIdListSize. The four-byte offset field at
    // linkInfo + 16 needs linkInfo + 20 bytes. At exactly basePath bytes the offset points one
    // past the end. From basePath + 1 on, the text is returned as far as it goes. It counts as cut
    // short until the terminating zero is inside the file, which takes basePath + size + 1.
    const Case cases[] = {
        {0, TargetGap::NoIdListSize, "", false},
        {20, TargetGap::NoIdListSize, "", false},
        {77, TargetGap::NoIdListSize, "", false},
        {78, TargetGap::NoBasePathOffset, "", false},
        {linkInfo + 19, TargetGap::NoBasePathOffset, "", false},
        {linkInfo + 20, TargetGap::OffsetBeyondEnd, "", false},
        {basePath, TargetGap::OffsetBeyondEnd, "", false},
        {basePath + 1, std::nullopt, "C", true},
        {basePath + 12, std::nullopt, kTarget.substr(0, 12), true},
        {basePath + kTarget.size(), std::nullopt, kTarget, true},
        {basePath + kTarget.size() + 1, std::nullopt, kTarget, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const ShortcutTarget target = readShortcut(std::string_view(whole).substr(0, c.length));
        EXPECT_EQ(target.gap, c.gap);
        EXPECT_EQ(target.localBasePath, c.text);
        EXPECT_EQ(target.cutShort, c.cutShort);
        // A prefix of the launcher path must never be judged a launcher itself. Only the whole
        // text may be.
        EXPECT_FALSE(protection::startsLauncher(target.localBasePath) && c.text != kTarget);
    }
}

// The first case puts 0xFFFFFFFF in the base path offset field (linkInfo + 16). The second puts
// 0xFFFF in the ID list size at 76, which moves link info past the end. Either must yield a gap
// and no text, not a read out of bounds.
TEST(ShortcutTarget, HostileOffsetsPointPastTheEnd)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string farOffset = shortcutBytes(kTarget);
    testing_support::putNumber(farOffset, 78 + 20 + 16, 0xFFFFFFFF, 4);
    std::string farIdList = shortcutBytes(kTarget);
    testing_support::putNumber(farIdList, 76, 0xFFFF, 2);
    const Case cases[] = {{"a base path offset of 4 GB", farOffset}, {"an ID list past the end", farIdList}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShortcutTarget target = readShortcut(c.bytes);
        EXPECT_TRUE(target.gap);
        EXPECT_EQ(target.localBasePath, "");
    }
}

TEST(ShortcutTarget, ABasePathWithoutEndStopsAtTheCap)
{
    std::string bytes = shortcutBytes("");
    // This removes the tail and one byte more, so the appended run of 'A' is read as a base path
    // with no terminating zero.
    bytes.resize(bytes.size() - std::string_view("tail after the base path").size() - 1);
    // The run is 100 bytes longer than the cap, so the result shows the reader stopped at
    // kMaxBasePathBytes rather than at the end of the file.
    bytes.append(protection::kMaxBasePathBytes + 100, 'A');
    const ShortcutTarget target = readShortcut(bytes);
    EXPECT_EQ(target.localBasePath.size(), protection::kMaxBasePathBytes);
    EXPECT_TRUE(target.cutShort);
}

TEST(ShortcutTarget, OnlyTheLinkHeaderMakesAShortcut)
{
    std::string bytes = shortcutBytes(kTarget);
    // Changing one byte inside the header is enough to fail the header check.
    bytes[4] = 'X';
    const ShortcutTarget target = readShortcut(bytes);
    EXPECT_FALSE(target.hasLinkHeader);
    // The guard reads it all the same: the header is not consulted.
    EXPECT_EQ(target.localBasePath, kTarget);
}

TEST(ShortcutTarget, FilesAreReadByPathAndOnlyPlainFilesAreOpened)
{
    testing_support::TempFolder temp;
    // Drive C: is mapped to the temp folder. A "C:\" path then names a file written there.
    testing_support::DriveC drive(temp.path());
    temp.write("run.lnk", shortcutBytes(kTarget));
    // A named pipe is a path that exists but is not a plain file.
    ASSERT_EQ(::mkfifo((temp.path() / "pipe.lnk").c_str(), 0600), 0);

    // The file was written as "run.lnk" and is asked for as "RUN.LNK", so the lookup does not
    // depend on letter case.
    EXPECT_EQ(protection::ReadShortcutTarget("C:\\RUN.LNK"), kTarget);
    // A missing file, a named pipe and a directory (the drive root) all end as Unreadable with no
    // text.
    for (const char* path : {"C:\\missing.lnk", "C:\\pipe.lnk", "C:\\"}) {
        SCOPED_TRACE(path);
        const ShortcutTarget target = protection::readShortcutFile(path);
        EXPECT_EQ(target.gap, TargetGap::Unreadable);
        EXPECT_EQ(target.localBasePath, "");
    }
}

TEST(ShortcutTarget, LaunchersAreNamedInAnyLetterCase)
{
    // Names are matched whole: "cmdline.exe" starts with "cmd" but is no launcher. shell32 counts
    // with either extension, and an unexpanded %windir% prefix still matches.
    const std::pair<const char*, bool> cases[] = {
        {"C:\\WINDOWS\\system32\\cmd.exe /c worm.vbs", true},
        {"%windir%\\system32\\rundll32.exe x.dll,Run", true},
        {"C:\\WINDOWS\\shell32.dll", true},
        {"shell32.exe", true},
        {"C:\\WINDOWS\\system32\\RUNDLL32.EXE", true},
        {"C:\\WINDOWS\\system32\\Cmd.Exe /c worm.vbs", true},
        {"SHELL32.DLL", true},
        {"C:\\WINDOWS\\system32\\cmdline.exe", false},
        {"E:\\Photos\\Holiday", false},
        {"", false},
    };
    for (const auto& [target, launcher] : cases)
        EXPECT_EQ(protection::startsLauncher(target), launcher) << target;
}
