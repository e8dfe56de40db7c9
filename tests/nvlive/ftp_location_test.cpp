// "ftp://" locations split for the FTP client.

#include "nvlive/ftp_location.h"

#include <gtest/gtest.h>

namespace nvlive {
namespace {

TEST(FtpLocation, SplitsLoginHostPortDirectoryAndFile)
{
    struct Case {
        std::string url;
        std::string user, password, host, port, directory, fileName;
    };
    const std::string guest(kAnonymousPassword);
    const Case cases[] = {
        {"ftp://ftp.example/pub/tools/setup.exe", "anonymous", guest, "ftp.example", "21", "/pub/tools", "setup.exe"},
        {"ftp://joe:pa55@ftp.example/pub/setup.exe", "joe", "pa55", "ftp.example", "21", "/pub", "setup.exe"},
        {"ftp://ftp.example:2121/pub/setup.exe", "anonymous", guest, "ftp.example", "2121", "/pub", "setup.exe"},
        {"ftp://ftp.example/pub/setup.exe:2121", "anonymous", guest, "ftp.example", "2121", "/pub", "setup.exe"},
        {"ftp://joe:pa55@ftp.example:2121/setup.exe", "joe", "pa55", "ftp.example", "2121", "/", "setup.exe"},
    };
    for (const Case& c : cases) {
        const auto location = parseFtpLocation(c.url);
        ASSERT_TRUE(location) << c.url;
        EXPECT_EQ(location->user, c.user) << c.url;
        EXPECT_EQ(location->password, c.password) << c.url;
        EXPECT_EQ(location->host, c.host) << c.url;
        EXPECT_EQ(location->port, c.port) << c.url;
        EXPECT_EQ(location->directory, c.directory) << c.url;
        EXPECT_EQ(location->fileName, c.fileName) << c.url;
    }
    for (const char* bad : {"ftp://ftp.example", "ftp:///file", "ftp://host/dir/", "ftp://host:/file"})
        EXPECT_FALSE(parseFtpLocation(bad)) << bad;
}

}  // namespace
}  // namespace nvlive
