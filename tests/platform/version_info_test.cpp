/*
 * Tests the version-info calls GetFileVersionInfoSizeA and GetFileVersionInfoA, and the image
 * parser pe::readVersionResource behind them. Test images come from a recorded reference file or
 * from buildPe, so each resource's bytes are known. DriveC maps a temporary folder to C:, so the
 * calls are given drive paths. A found resource of n bytes fills a buffer of 2n + 4 bytes: the
 * resource, then "FE2X", then zeros. Other tests cover the choice among languages, what a short
 * buffer receives, and the refusal of images that are cut short, too large or damaged. A refusal
 * reports size 0 and leaves the caller's buffer untouched.
 */
#include "platform/posix/pe_resources.h"
#include "platform/version_info.h"
#include "support/pe_builder.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace platform;
using testing_support::buildPe;
using testing_support::buildVersionResource;
using testing_support::DriveC;
using testing_support::PeFormat;
using testing_support::PeLayout;
using testing_support::peLayout;
using testing_support::TempFolder;

namespace {

// The version resource of the reference verapp.exe, found by hand in a hex dump.
constexpr std::size_t kVerappResourceOffset = 0x3858;
// The resource block's first two bytes hold this same length; rootLength checks it.
constexpr std::size_t kVerappResourceSize = 0x3D0;

// These strings are the ones the reference file's resource holds, used to check that the builder
// reproduces its bytes.
const testing_support::VersionStrings kVerappStrings = {
    {"CompanyName", "Acme & Sons Software Ltd"},
    {"FileDescription", "Oracle sample application"},
    {"FileVersion", "1.2.3.4"},
    {"InternalName", "verapp"},
    {"OriginalFilename", "verapp.exe"},
    {"LegalCopyright", "Copyright (C) 2024 Acme & Sons"},
    {"ProductVersion", "25.4.1.1234 (x64) release"},
    {"ProductName", "Oracle Sample Suite"},
    {"Comments", "Built for version-resource oracles"},
    {"BuildID", "bld-20240611-7f3a9c"},
};

// Each format test runs once per optional-header kind.
const PeFormat kFormats[] = {PeFormat::Pe32, PeFormat::Pe32Plus};

std::string referenceFile(const char* name)
{
    std::ifstream in(testing_support::testDataFolder() / "version" / name, std::ios::binary);
    // The whole file is read as raw bytes.
    return {std::istreambuf_iterator<char>(in), {}};
}

// What callers do: ask for the size, then fill a fresh buffer of that size.
std::string versionBuffer(std::string_view path)
{
    // A file with a resource must report a nonzero size, so an empty buffer is flagged before the
    // fill call.
    std::string buffer(GetFileVersionInfoSizeA(path), '\0');
    EXPECT_FALSE(buffer.empty()) << path;
    EXPECT_TRUE(GetFileVersionInfoA(path, static_cast<std::uint32_t>(buffer.size()), buffer.data())) << path;
    return buffer;
}

void expectNoVersionResource(std::string_view path)
{
    EXPECT_EQ(GetFileVersionInfoSizeA(path), 0u) << path;
    // Every byte is preset to 0xAA, so any write by a failing call shows up as a difference.
    const std::string untouched(64, '\xAA');
    std::string buffer = untouched;
    EXPECT_FALSE(GetFileVersionInfoA(path, static_cast<std::uint32_t>(buffer.size()), buffer.data())) << path;
    EXPECT_EQ(buffer, untouched) << path;
}

std::uint16_t rootLength(const std::string& resource)
{
    // The length is read little-endian from the first two bytes. For the reference file, bytes D0
    // 03 give 0x3D0, which is 976.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(resource[0])
                                      | static_cast<unsigned char>(resource[1]) << 8);
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    // Writes the value low byte first; 0x107 becomes 07 01 00 00. There is no bounds check, so the
    // offset plus four must lie within the bytes.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::optional<std::string> resourceOf(const std::string& image)
{
    // Parses bytes held in memory, with no file or drive involved. The result is nullopt when
    // there is no resource.
    return pe::readVersionResource(std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
}

}  // namespace

TEST(VersionInfo, SharedVectorGivesTheResourceThenTheSignatureThenZeros)
{
    const std::string exe = referenceFile("verapp.exe");
    ASSERT_GT(exe.size(), kVerappResourceOffset + kVerappResourceSize);
    TempFolder folder;
    // The file is written in mixed case and asked for in lower case, so the lookup must ignore
    // case.
    folder.write("Program Files/Acme/VerApp.EXE", exe);
    DriveC drive(folder.path());

    const std::string buffer = versionBuffer("c:\\program files\\acme\\verapp.exe");

    // 0x3D0 is 976, so the expected size is 2 × 976 + 4 = 1956.
    ASSERT_EQ(buffer.size(), 2 * kVerappResourceSize + 4);
    EXPECT_EQ(buffer.substr(0, kVerappResourceSize), exe.substr(kVerappResourceOffset, kVerappResourceSize));
    EXPECT_EQ(rootLength(buffer), kVerappResourceSize);
    EXPECT_EQ(buffer.substr(kVerappResourceSize, 4), "FE2X");
    EXPECT_EQ(buffer.substr(kVerappResourceSize + 4), std::string(kVerappResourceSize, '\0'));
}

TEST(VersionInfo, FilesWithoutAVersionResourceGiveNothing)
{
    TempFolder folder;
    folder.write("noversion.exe", referenceFile("noversion.exe"));
    folder.write("empty.exe", "");
    folder.write("notes.txt", "MZ but nothing more");
    folder.write("folder.exe/inside.txt", "x");
    DriveC drive(folder.path());

    // The cases are an image without a resource, an empty file, text that only begins like an
    // image, a folder with an .exe name, a missing file, and a drive letter this test does not
    // map.
    for (const char* path : {"C:\\noversion.exe", "C:\\empty.exe", "C:\\notes.txt", "C:\\folder.exe", "C:\\missing.exe",
                             "Q:\\noversion.exe"})
        expectNoVersionResource(path);
}

TEST(VersionInfo, BuiltImagesOfBothFormatsGiveTheirResource)
{
    TempFolder folder;
    DriveC drive(folder.path());
    // The values include a placeholder, markup-like text and an empty string, so the builder's
    // layout of odd values is covered too.
    const std::string resource = buildVersionResource({
        {"CompanyName", "?"},
        {"ProductName", "TODO: <Product name>"},
        {"ProductVersion", "1.22.333.4444 beta build"},
        {"Comments", ""},
    });

    for (PeFormat format : kFormats) {
        SCOPED_TRACE(format == PeFormat::Pe32 ? "PE32" : "PE32+");
        folder.write("tool.exe", buildPe(format, resource));
        const std::string buffer = versionBuffer("C:\\tool.exe");

        ASSERT_EQ(buffer.size(), 2 * resource.size() + 4);
        EXPECT_EQ(buffer.substr(0, resource.size()), resource);
        EXPECT_EQ(buffer.substr(resource.size(), 4), "FE2X");
        EXPECT_EQ(buffer.substr(resource.size() + 4), std::string(resource.size(), '\0'));

        // buildPe without a resource gives a valid image that has none.
        folder.write("tool.exe", buildPe(format));
        expectNoVersionResource("C:\\tool.exe");
    }
}

// The loader's order: the neutral language, then English (United States),
// then the first listed (a system library lists 36, Arabic first).
TEST(VersionInfo, OfSeveralLanguagesTheNeutralThenUsEnglishThenTheFirstIsRead)
{
    TempFolder folder;
    DriveC drive(folder.path());
    auto in = [](std::uint16_t language, const char* company) {
        return testing_support::LanguageResource{language, buildVersionResource({{"CompanyName", company}})};
    };
    struct Case {
        const char* what;
        std::vector<testing_support::LanguageResource> languages;
        std::size_t read;  // the language whose resource is read
    } cases[] = {
        {"English after others", {in(0x401, "Arabic"), in(0x407, "Deutsch"), in(0x409, "English")}, 2},
        {"neutral after English", {in(0x409, "English"), in(0x000, "Neutral"), in(0x40C, "Francais")}, 1},
        {"neither", {in(0x407, "Deutsch"), in(0x40C, "Francais")}, 0},
        {"one", {in(0x411, "Japanese")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("lib.dll", buildPe(PeFormat::Pe32Plus, c.languages));
        const std::string buffer = versionBuffer("C:\\lib.dll");
        const std::string& expected = c.languages[c.read].resource;
        ASSERT_EQ(buffer.size(), 2 * expected.size() + 4);
        EXPECT_EQ(buffer.substr(0, expected.size()), expected);
        // fileVersionBuffer picks the same language as the two calls above.
        EXPECT_EQ(fileVersionBuffer("C:\\lib.dll").substr(0, expected.size()), expected);
    }
}

TEST(PeBuilder, WritesVersionResourcesLikeAResourceCompiler)
{
    std::string recorded = referenceFile("verapp.exe").substr(kVerappResourceOffset, kVerappResourceSize);
    // The builder leaves the four version numbers of the fixed information at 0.
    constexpr std::size_t kVersionNumbers = 0x30;
    // The 16 bytes from offset 0x30 are zeroed in the recorded copy to match what the builder
    // writes.
    recorded.replace(kVersionNumbers, 16, 16, '\0');

    EXPECT_EQ(buildVersionResource(kVerappStrings), recorded);
}

// Windows copies what fits, writes the signature only when all four bytes
// fit, and still reports success; we also clear the rest of the buffer.
TEST(VersionInfo, BufferSizeDecidesWhatIsCopied)
{
    TempFolder folder;
    DriveC drive(folder.path());
    const std::string resource = buildVersionResource({{"ProductName", "Sized"}});
    const std::size_t n = resource.size();
    // Resource data padded past its root block: the signature lands on the padding.
    const std::string padded = resource + std::string(8, '\x5A');

    struct Case {
        const std::string& resource;
        std::size_t size;
        std::size_t copied;
        bool signature;
    } cases[] = {
        {resource, 0, 0, false},    {resource, 1, 1, false},      {resource, n / 2, n / 2, false},
        {resource, n, n, false},    {resource, n + 3, n, false},  {resource, n + 4, n, true},
        {resource, 3 * n, n, true}, {padded, n + 4, n + 4, true}, {padded, n + 2, n + 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "resource " << c.resource.size() << ", buffer " << c.size);
        folder.write("app.exe", buildPe(PeFormat::Pe32, c.resource));
        // 16 guard bytes of 0xAA follow the stated size, so a write past it shows up.
        std::string buffer(c.size + 16, '\xAA');

        ASSERT_TRUE(GetFileVersionInfoA("C:\\app.exe", static_cast<std::uint32_t>(c.size), buffer.data()));

        std::string expected = c.resource.substr(0, c.copied);
        expected.resize(c.size, '\0');
        // The signature always goes at offset n, the root block's length, not at the end of what
        // was copied.
        if (c.signature)
            expected.replace(n, 4, "FE2X");
        EXPECT_EQ(buffer.substr(0, c.size), expected);
        EXPECT_EQ(buffer.substr(c.size), std::string(16, '\xAA')) << "written past the buffer";
    }
    // A null buffer with a nonzero size must fail.
    EXPECT_FALSE(GetFileVersionInfoA("C:\\app.exe", 64, nullptr));
}

TEST(VersionInfo, TruncatedImagesHaveNoVersionResource)
{
    const std::string resource = buildVersionResource({{"FileDescription", "cut short"}});
    for (PeFormat format : kFormats) {
        const std::string image = buildPe(format, resource);
        // end is where the resource data stops: its start in the image plus its length.
        const std::size_t end = peLayout(format).resourceData + resource.size();
        ASSERT_EQ(resourceOf(image.substr(0, end)), resource);
        // Every shorter prefix, down to zero bytes, must give no resource.
        for (std::size_t cut = 0; cut < end; ++cut)
            EXPECT_EQ(resourceOf(image.substr(0, cut)), std::nullopt) << "cut at " << cut;
    }

    TempFolder folder;
    // The file ends exactly where the resource data would begin.
    folder.write("cut.exe", buildPe(PeFormat::Pe32Plus, resource).substr(0, peLayout(PeFormat::Pe32Plus).resourceData));
    DriveC drive(folder.path());
    expectNoVersionResource("C:\\cut.exe");
}

TEST(VersionInfo, ResourcesAboveOneMebibyteAreRefused)
{
    // A resource of exactly the limit is accepted; one byte more is refused.
    const std::string largest(pe::kMaxVersionResourceSize, '\x01');
    EXPECT_EQ(resourceOf(buildPe(PeFormat::Pe32, largest)), largest);
    EXPECT_EQ(resourceOf(buildPe(PeFormat::Pe32, largest + 'x')), std::nullopt);
}

// Each damage is made to an otherwise good image of either format.
TEST(VersionInfo, DamagedImagesHaveNoVersionResource)
{
    struct Damage {
        const char* what;
        // A pointer to a PeLayout member picks, per format, the field that the offset is counted
        // from.
        std::size_t PeLayout::*base;  // nullptr: the start of the file
        std::ptrdiff_t offset;
        std::uint32_t value;
    };
    // A dir value alone has offset 0, so it leads back to the resource root, and a loop must be
    // refused rather than followed.
    constexpr std::uint32_t dir = 0x80000000;  // an entry that leads to a directory
    const Damage damages[] = {
        {"no MZ", nullptr, 0, 0x00005A4E},
        {"e_lfanew past the end", nullptr, 0x3C, 0xFFFFFFF0},
        {"e_lfanew negative", nullptr, 0x3C, 0x80000000},
        {"no PE signature", &PeLayout::ntHeaders, 0, 0x00004550 | 0x01000000},
        {"unknown optional header", &PeLayout::optionalHeader, 0, 0x107},
        {"optional header too short", &PeLayout::ntHeaders, 20, 0x60},
        {"two data directories only", &PeLayout::resourceDirectory, -20, 2},
        {"no resource directory", &PeLayout::resourceDirectory, 0, 0},
        {"resource directory in no section", &PeLayout::resourceDirectory, 0, 0x9000},
        {"section table past the end", &PeLayout::ntHeaders, 6, 0xFFFF},
        {"resource section raw data past the end", &PeLayout::sectionTable, 40 + 20, 0x7FFFFFF0},
        {"resource section without raw data", &PeLayout::sectionTable, 40 + 16, 0},
        {"type table past the end", &PeLayout::resourceRoot, 12, 0xFFFFFFFF},
        {"no type 16", &PeLayout::resourceRoot, 16, 3},
        {"type 16 as a named entry", &PeLayout::resourceRoot, 12, 1},
        {"type 16 leads to data", &PeLayout::resourceRoot, 20, 0x18},
        {"type 16 loops to the root", &PeLayout::resourceRoot, 20, dir},
        {"type 16 leads past the end", &PeLayout::resourceRoot, 20, dir | 0x7FFFFFF0},
        {"name 2 instead of 1", &PeLayout::nameDirectory, 16, 2},
        {"name table loops to itself", &PeLayout::nameDirectory, 20, dir | 0x18},
        {"no language", &PeLayout::languageDirectory, 14, 0},
        {"language leads to a directory", &PeLayout::languageDirectory, 20, dir | 0x30},
        {"data entry past the end", &PeLayout::languageDirectory, 20, 0x7FFFFFF0},
        {"data in no section", &PeLayout::dataEntry, 0, 0x9000},
        {"data before every section", &PeLayout::dataEntry, 0, 0x10},
        {"empty data", &PeLayout::dataEntry, 4, 0},
        {"data runs past the end", &PeLayout::dataEntry, 4, 0x1000},
        {"data of 4 GiB", &PeLayout::dataEntry, 4, 0xFFFFFFFF},
    };

    TempFolder folder;
    DriveC drive(folder.path());
    const std::string resource = buildVersionResource({{"ProductName", "Damaged"}});
    for (PeFormat format : kFormats) {
        // Header offsets differ between the two formats, so each format uses its own layout.
        const PeLayout layout = peLayout(format);
        const std::string good = buildPe(format, resource);
        // The undamaged image must yield the resource, so each refusal below comes from its one
        // damage alone.
        ASSERT_EQ(resourceOf(good), resource);
        for (const Damage& d : damages) {
            SCOPED_TRACE(testing::Message() << d.what << (format == PeFormat::Pe32 ? " (PE32)" : " (PE32+)"));
            std::string image = good;
            // A null base counts the offset from the start of the file. Each damage overwrites
            // exactly four bytes.
            put32(image, (d.base ? layout.*d.base : 0) + static_cast<std::size_t>(d.offset), d.value);
            folder.write("damaged.exe", image);
            expectNoVersionResource("C:\\damaged.exe");
        }
    }
}
