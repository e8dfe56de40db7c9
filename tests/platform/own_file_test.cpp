// Capped reads of plain files: what stands in a file's place and is not a
// plain file of a sane size is refused at once, never read or waited on.

#include "platform/own_file.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::OwnReadStatus;
using testing_support::DriveC;
using testing_support::TempFolder;

// The cap is 100 bytes, so at-cap.sig, at exactly 100, is read, and huge.sig, at 101, is refused.
// Any link is refused as a link, even one naming /dev/zero or a pipe, so a link is judged before
// what it names. Names match in any case. A missing folder on the path counts as Missing, and each
// refusal carries its exact reason text.
TEST(ReadOwnFile, ReadsAPlainFileAndRefusesWhatStandsInItsPlace)
{
    TempFolder temp;
    DriveC drive(temp.path());
    temp.write("plain.sig", "a|b|c\r\n");
    temp.write("at-cap.sig", std::string(100, 'x'));
    temp.write("target.sig", "the file a link names");
    temp.write("folder/inside", "");
    ASSERT_EQ(::mkfifo((temp.path() / "pipe.sig").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", temp.path() / "zero.sig");
    fs::create_symlink(temp.path() / "target.sig", temp.path() / "link.sig");
    fs::create_symlink(temp.path() / "pipe.sig", temp.path() / "pipe-link.sig");
    // Sparse: its size is past the cap without writing the bytes.
    temp.write("huge.sig", "");
    fs::resize_file(temp.path() / "huge.sig", 101);

    struct Case {
        const char* path;
        OwnReadStatus status;
        const char* content;
        const char* reason;
    };
    const Case cases[] = {
        {"C:\\plain.sig", OwnReadStatus::Read, "a|b|c\r\n", ""},
        {"C:\\PLAIN.SIG", OwnReadStatus::Read, "a|b|c\r\n", ""},
        {"C:\\at-cap.sig", OwnReadStatus::Read, nullptr, ""},
        {"C:\\missing.sig", OwnReadStatus::Missing, "", "it does not exist"},
        {"C:\\nofolder\\x.sig", OwnReadStatus::Missing, "", "it does not exist"},
        {"C:\\pipe.sig", OwnReadStatus::Refused, "", "it is a pipe"},
        {"C:\\zero.sig", OwnReadStatus::Refused, "", "it is a link"},
        {"C:\\link.sig", OwnReadStatus::Refused, "", "it is a link"},
        {"C:\\pipe-link.sig", OwnReadStatus::Refused, "", "it is a link"},
        {"C:\\folder", OwnReadStatus::Refused, "", "it is a folder"},
        {"C:\\huge.sig", OwnReadStatus::Refused, "", "it is larger than 100 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        platform::OwnFileRead read = platform::readOwnFile(c.path, 100);
        EXPECT_EQ(read.status, c.status);
        // A case with null content expects the hundred 'x' bytes written to at-cap.sig.
        EXPECT_EQ(read.content, c.content ? std::string(c.content) : std::string(100, 'x'));
        EXPECT_EQ(read.reason, c.reason);
    }
}

// Permission bits do not bind root, so the test only means something for other users. A file that
// cannot be opened gives Unreadable, not Refused, with the system's error text as the reason.
TEST(ReadOwnFile, AFileItsOwnerMayNotReadSaysWhy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path file = temp.write("locked.sig", "secret");
    ::chmod(file.c_str(), 0);
    platform::OwnFileRead read = platform::readOwnFile("C:\\locked.sig", 100);
    EXPECT_EQ(read.status, OwnReadStatus::Unreadable);
    EXPECT_EQ(read.reason, "Permission denied");
}

// Sizes use 1024-based units and the largest unit that divides the size evenly, so 1536 KB stays
// in KB because it is not a whole number of MB, and 100 stays in bytes.
TEST(ReadOwnFile, CapsAreStatedInTheirLargestWholeUnit)
{
    EXPECT_EQ(platform::byteSizeText(16u << 20), "16 MB");
    EXPECT_EQ(platform::byteSizeText(256u << 10), "256 KB");
    EXPECT_EQ(platform::byteSizeText(1536u << 10), "1536 KB");
    EXPECT_EQ(platform::byteSizeText(100), "100 bytes");
}
