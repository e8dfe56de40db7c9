/*
 * Tests the file-identity helpers: MD5 digests of files reached through a C: drive mapped onto a
 * temporary folder, the fields drawn from a version record, the path forms derived from a listed
 * entry, the own-executable check and the operating-system names. Each test that touches files
 * builds a TempFolder and a DriveC over it, so "C:\\NAME" opens a file inside that folder. Digests
 * are checked against the command-line md5sum tool and against platform::md5. GetFileMD5HashCode
 * also takes a callable clock, which lets the time limit be driven exactly.
 */
#include "scanner/engine/file_identity.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace engine;
using testing_support::DriveC;
using testing_support::TempFolder;

namespace {

// Runs md5sum through a shell pipe and keeps only its first output line; a failed popen or no
// output gives "". The path is wrapped in single quotes, so the case names must hold none.
std::string md5sum(const fs::path& file)
{
    std::string command = "md5sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[128] = {};
    // The first 32 characters of md5sum's line are the lowercase hex digest; copying exactly 32
    // drops the separator and file name that follow it.
    std::string result = pipe && std::fgets(line, sizeof line, pipe) ? std::string(line, 32) : std::string{};
    if (pipe)
        ::pclose(pipe);
    return result;
}

// Content whose digest holds the byte 0x0A, found by trying a few texts.
std::string contentWithByte0A()
{
    // The loop has no bound and stops at the first "content i" whose raw 16-byte digest holds a
    // byte of value 0x0A, the newline code, so digest handling is tried on bytes a line-oriented
    // read would split.
    for (int i = 0;; ++i) {
        std::string content = "content " + std::to_string(i);
        auto digest = platform::md5(content);
        if (std::find(digest.begin(), digest.end(), 0x0A) != digest.end())
            return content;
    }
}

}  // namespace

// Each case writes a file, then hashes it through a Windows path in upper case with a 1024-byte
// block. The expected value is md5sum's lowercase output upper-cased, so the result must be 32
// upper-case hex digits. The cases cover an empty file, one byte, exactly one block, a digest
// holding 0x0A, and a file that ends in a partial block.
TEST(FileIdentity, DigestsMatchMd5sum)
{
    TempFolder temp;
    DriveC drive(temp.path());
    // 3 * 1024 * 1024 + 17 = 3145745 bytes, which is 3072 full 1024-byte blocks plus a 17-byte
    // tail. The varying fill keeps the blocks from being identical.
    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + i / 1000);
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty.exe", ""},    {"byte0a.dll", contentWithByte0A()},
        {"one.bin", "x"},     {"block.bin", std::string(1024, 'b')},
        {"large.bin", large},
    };
    for (const auto& c : cases) {
        fs::path file = temp.write(c.name, c.content);
        // The name is upper-cased although the file was written in lower case, so the digest only
        // matches if the C: mapping finds the file whatever case its name is given in.
        std::string digest = GetFileMD5HashCode(std::string("C:\\") + platform::upperCase(c.name), 1024);
        EXPECT_EQ(digest, platform::upperCase(md5sum(file))) << c.name;
        EXPECT_EQ(digest.size(), 32u);
    }
}

// A missing path gives "" and a false HashFile result, and the exists check makes sure hashing
// does not create the file. A folder whose name ends in .exe also gives "".
TEST(FileIdentity, MissingFileHasNoDigestAndIsNotCreated)
{
    TempFolder temp;
    DriveC drive(temp.path());
    EXPECT_EQ(GetFileMD5HashCode("C:\\absent.exe", 1024), "");
    EXPECT_FALSE(HashFile("C:\\absent.exe", 1024));
    EXPECT_FALSE(fs::exists(temp.path() / "absent.exe"));
    fs::create_directory(temp.path() / "folder.exe");
    EXPECT_EQ(GetFileMD5HashCode("C:\\folder.exe", 1024), "");
}

// The file is opened while it holds 300 KiB, then 700 KiB more are appended through a separate
// stream. HashOpenFile must return the digest of the first 300 KiB only, the length the file had
// when it was opened.
TEST(FileIdentity, AGrowingFileIsHashedToItsLengthWhenOpened)
{
    TempFolder temp;
    DriveC drive(temp.path());
    const fs::path log = temp.write("growing.log", std::string(300 * 1024, 'a'));
    platform::ReadOnlyFile file("C:\\growing.log");
    ASSERT_TRUE(file.isOpen());
    std::ofstream(log, std::ios::binary | std::ios::app) << std::string(700 * 1024, 'b');

    const auto digest = HashOpenFile(file);
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, platform::md5(std::string(300 * 1024, 'a')));
}

TEST(FileIdentity, SlowDigestKeepsZerosForBytesNotWritten)
{
    TempFolder temp;
    DriveC drive(temp.path());
    temp.write("slow.exe", "");
    int calls = 0;
    // The clock is read once at the start, then before each byte: the
    // fourth byte finds 21 seconds gone.
    auto clock = [&] { return calls++ < 4 ? std::int64_t{100} : std::int64_t{121}; };
    // Three bytes pass before the clock reads 121. Their six upper-case hex digits are kept, and
    // the other 26 digits stay '0' rather than the string being cut short.
    EXPECT_EQ(GetFileMD5HashCode("C:\\slow.exe", 1024, clock), "D41D8C" + std::string(26, '0'));
    // The static counter rises by 30 on every read, so even the first byte finds the time up and
    // all 32 digits stay '0'.
    auto stalled = [] {
        static std::int64_t now = 0;
        return now += 30;
    };
    EXPECT_EQ(GetFileMD5HashCode("C:\\slow.exe", 1024, stalled), std::string(32, '0'));
}

TEST(FileIdentity, VersionFieldsFromTheRecord)
{
    auto record = [](std::string company, std::string description, std::string version, std::string product) {
        FileVersionInfo r;
        r.CompanyName = std::move(company);
        r.FileDescription = std::move(description);
        r.ProductVersion = std::move(version);
        r.ProductName = std::move(product);
        return r;
    };
    struct Case {
        const char* what;
        FileVersionInfo record;
        VersionFields expected;
    } cases[] = {
        {"plain", record("Acme", "", "1.0", "Tool"), {"Acme", "Tool", "1.0"}},
        {"empty record", {}, {"unknown company", "unknown product", ""}},
        {"question marks", record(" ? ", "", "", "?"), {"unknown company", "unknown product", ""}},
        {"description stands in", record("A", "Desc", "", "  "), {"A", "Desc", ""}},
        {"long version",
         record("", "", "1234567890123456789012345", ""),
         {"unknown company", "unknown product", "12345678901234567890"}},
        {"wizard placeholders",
         record("TODO: <Company name>", "", "", "TODO: <Product name>"),
         {"unknown Company", "unknown Product", ""}},
        {"description placeholder",
         record("", "TODO: <File description>", "", ""),
         {"unknown company", "unknown Product", ""}},
        {"lookup characters", record("A&B [x]", "", "<1.0?>", "P?<q"), {"A B x]", "Pq", "1.0>"}},
    };
    for (const auto& c : cases) {
        VersionFields fields = versionfields(c.record);
        EXPECT_EQ(fields.company, c.expected.company) << c.what;
        EXPECT_EQ(fields.product, c.expected.product) << c.what;
        EXPECT_EQ(fields.version, c.expected.version) << c.what;
    }
}

// Two reference executables are copied onto the mapped drive. The record read from one of them is
// compared field by field with a key=value expectation file kept beside it. A second read, on a
// file without version data, must empty the record and give the unknown defaults.
TEST(FileIdentity, VersionRecordOfTheReferenceExecutable)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path vectors = testing_support::testDataFolder() / "version";
    fs::copy_file(vectors / "verapp.exe", temp.path() / "verapp.exe");
    fs::copy_file(vectors / "noversion.exe", temp.path() / "noversion.exe");

    std::ifstream expectedFile(vectors / "verapp.expected.txt");
    std::map<std::string, std::string> expected;
    // Lines without '=' are skipped. The value is everything after the first '=', so a value may
    // itself contain '='.
    for (std::string line; std::getline(expectedFile, line);) {
        if (auto eq = line.find('='); eq != std::string::npos)
            expected[line.substr(0, eq)] = line.substr(eq + 1);
    }
    FileVersionInfo record;
    // Given a path, versionfields fills the passed record as well as returning the derived
    // company, product and version.
    VersionFields fields = versionfields(record, "C:\\VERAPP.EXE");
    const std::pair<const char*, const std::string*> read[] = {
        {"CompanyName", &record.CompanyName},
        {"FileDescription", &record.FileDescription},
        {"FileVersion", &record.FileVersion},
        {"InternalName", &record.InternalName},
        {"OriginalFilename", &record.OriginalFilename},
        {"LegalCopyright", &record.LegalCopyright},
        {"ProductVersion", &record.ProductVersion},
        {"ProductName", &record.ProductName},
        {"Comments", &record.Comments},
        {"BuildID", &record.BuildID},
        {"company", &fields.company},
        {"product", &fields.product},
        {"version", &fields.version},
    };
    // The expectation file must list exactly as many keys as are read here. Without this check, a
    // missing key would be compared against the empty string that expected[name] inserts.
    ASSERT_EQ(expected.size(), std::size(read));
    for (const auto& [name, value] : read)
        EXPECT_EQ(*value, expected[name]) << name;

    fields = versionfields(record, "C:\\noversion.exe");
    EXPECT_EQ(record.CompanyName, "") << "each read empties the record first";
    EXPECT_EQ(fields.company, "unknown company");
    EXPECT_EQ(fields.product, "unknown product");
    EXPECT_EQ(fields.version, "");
}

TEST(FileIdentity, PathForms)
{
    ::setenv("NORVANE_WINDIR", "D:\\WINNT", 1);
    struct Case {
        const char* entry;
        const char* fileName;
        const char* hashingPath;
        const char* normalised;
    } cases[] = {
        {"c:\\a\\b\\x.exe", "x.exe", "c:\\a\\b\\x.exe", "c:\\a\\b\\x.exe"},
        {"  c:\\a\\x.exe  ", "x.exe", "  c:\\a\\x.exe  ", "c:\\a\\x.exe"},
        {"\\SystemRoot\\System32\\x.dll", "x.dll", "D:\\SystemRoot\\System32\\x.dll", "SystemRoot\\System32\\x.dll"},
        {"c:\\chroot\\x.exe", "x.exe", "c:\\chroot\\x.exe", "c:\\chroot\\x.exe"},
        {"\\??\\C:\\x\\y.sys", "y.sys", "\\??\\C:\\x\\y.sys", "??\\C:\\x\\y.sys"},
        {"\\\\?\\c:\\x.dll", "x.dll", "\\\\?\\c:\\x.dll", "?\\c:\\x.dll"},
        {"plain.exe", "plain.exe", "plain.exe", "plain.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileNameOf(c.entry), c.fileName) << c.entry;
        EXPECT_EQ(hashingPathOf(c.entry), c.hashingPath) << c.entry;
        EXPECT_EQ(normalisedPathOf(c.entry), c.normalised) << c.entry;
    }
    // '&' becomes a blank and '[' is dropped, while ']' is kept.
    EXPECT_EQ(lookupCharacters("c:\\a&b\\[x].exe"), "c:\\a b\\x].exe");
    ::unsetenv("NORVANE_WINDIR");
}

// The own-executable names match anywhere in the path, so "…serv.exe.bak" still counts. The
// comparison is case-sensitive: the upper-case spelling fails, and "live.exe" without its prefix
// fails as well.
TEST(FileIdentity, OwnExecutables)
{
    EXPECT_TRUE(isownfile("C:\\Program Files\\Norvane\\norvaneantimalware.exe"));
    EXPECT_TRUE(isownfile("C:\\tmp\\norvaneserv.exe.bak"));
    EXPECT_TRUE(isownfile("c:\\x\\nvlive.exe"));
    EXPECT_FALSE(isownfile("C:\\X\\NVLIVE.EXE")) << "compared as written";
    EXPECT_FALSE(isownfile("C:\\x\\live.exe"));
}

// The platform id, the major and minor version and, on the 9x platform, the fourth value pick the
// name. Version 4.10 with 2183 gives 98 Second Edition, while 1998 gives plain 98. Combinations
// not listed, such as 4.20 or NT 10.0, give "". A default-constructed version gives "Other".
TEST(FileIdentity, OperatingSystemNames)
{
    using platform::VER_PLATFORM_WIN32_NT;
    using platform::VER_PLATFORM_WIN32_WINDOWS;
    struct Case {
        platform::OsVersionInfo version;
        const char* name;
    } cases[] = {
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950}, "Microsoft Windows 95"},
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998}, "Microsoft Windows 98"},
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2183}, "Microsoft Windows 98 Second Edition"},
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000}, "Microsoft Windows Mellinnium Edition"},
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 20, 0}, ""},
        {{VER_PLATFORM_WIN32_NT, 3, 51, 0}, "Microsoft Windows NT 3.51"},
        {{VER_PLATFORM_WIN32_NT, 4, 0, 0}, "Microsoft Windows NT 4.0"},
        {{VER_PLATFORM_WIN32_NT, 5, 0, 0}, "Microsoft Windows 2000"},
        {{VER_PLATFORM_WIN32_NT, 5, 1, 0}, "Microsoft Windows XP"},
        {{VER_PLATFORM_WIN32_NT, 5, 2, 0}, "Microsoft Windows Sever 2003"},
        {{VER_PLATFORM_WIN32_NT, 6, 0, 0}, "Windows Vista"},
        {{VER_PLATFORM_WIN32_NT, 6, 1, 0}, "Windows 7"},
        {{VER_PLATFORM_WIN32_NT, 6, 3, 0}, "Windows 8"},
        {{VER_PLATFORM_WIN32_NT, 10, 0, 0}, ""},
        {{}, "Other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetOSName(c.version), c.name) << c.name;
    // The no-argument form reads the running system, which is not a Windows platform here, so it
    // falls to "Other".
    EXPECT_EQ(GetOSName(), "Other") << "Linux is no Windows platform";
}
