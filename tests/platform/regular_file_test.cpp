/*
 * Tests platform::readRegularFile with a 10-byte limit against files planted in a temporary
 * folder. Regular files, and links to them, must read whole; pipes, device links, folders, missing
 * paths and files over the limit must give the expected ReadFailure and empty bytes. A second test
 * covers files the kernel reports as size zero, which must still be read up to the limit.
 */
#include "platform/regular_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::ReadFailure;
using testing_support::TempFolder;

// Every kind of planted file either reads whole within the limit or fails
// at once: none blocks the reader or grows it without end.
TEST(RegularFileRead, OnlyRegularFilesWithinTheLimit)
{
    TempFolder temp;
    temp.write("ten", "0123456789");
    temp.write("eleven", "0123456789A");
    temp.write("empty", "");
    // The pipe has no writer, so a reader that opened it and waited would hang.
    ASSERT_EQ(::mkfifo((temp.path() / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", temp.path() / "zero");
    fs::create_symlink(temp.path() / "ten", temp.path() / "link-to-ten");
    fs::create_directory(temp.path() / "folder");
    struct Case {
        const char* name;
        std::optional<ReadFailure> failure;
        const char* bytes;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"ten", std::nullopt, "0123456789"},
             {"link-to-ten", std::nullopt, "0123456789"},
             {"empty", std::nullopt, ""},
             {"eleven", ReadFailure::TooLarge, ""},
             {"pipe", ReadFailure::NotRegular, ""},
             {"zero", ReadFailure::NotRegular, ""},
             {"folder", ReadFailure::NotRegular, ""},
             {"missing", ReadFailure::Missing, ""},
             {"ten/below", ReadFailure::Missing, ""},
         }) {
        // "ten" holds exactly 10 bytes and reads whole, while "eleven" with 11 fails, so a file
        // may reach the limit but not pass it.
        const auto read = platform::readRegularFile(temp.path() / c.name, 10);
        EXPECT_EQ(read.failure, c.failure) << c.name;
        EXPECT_EQ(read.bytes, c.bytes) << c.name;
    }
}

TEST(RegularFileRead, FilesOfUnknownSizeAreReadUpToTheLimit)
{
    // The kernel gives /proc files a size of 0.
    const auto whole = platform::readRegularFile("/proc/self/status", 1 << 20);
    ASSERT_FALSE(whole.failure);
    EXPECT_NE(whole.bytes.find("Name:"), std::string::npos);
    EXPECT_EQ(platform::readRegularFile("/proc/self/status", 16).failure, ReadFailure::TooLarge);
}
