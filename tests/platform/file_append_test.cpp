#include "platform/files.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::DriveC;
using testing_support::TempFolder;

// A log planted as a pipe or a device is refused at once: the append never
// waits for a reader, and nothing is written anywhere.
TEST(FileAppend, OnlyRegularFilesAreAppendedTo)
{
    TempFolder temp;
    DriveC drive(temp.path());
    ASSERT_EQ(::mkfifo((temp.path() / "unread.sig").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((temp.path() / "read.sig").c_str(), 0600), 0);
    const int reader = ::open((temp.path() / "read.sig").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_symlink("/dev/null", temp.path() / "null.sig");
    fs::create_directory(temp.path() / "folder.sig");
    for (const char* name : {"C:\\unread.sig", "C:\\read.sig", "C:\\null.sig", "C:\\folder.sig"})
        EXPECT_FALSE(platform::appendToFile(name, "threat|C:\\x.exe\r\n")) << name;
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);  // the pipe's reader got nothing
    ::close(reader);
    ASSERT_TRUE(platform::appendToFile("C:\\log.sig", "one\r\n"));
    EXPECT_EQ(testing_support::contentOf(temp.path() / "log.sig"), "one\r\n");
}
