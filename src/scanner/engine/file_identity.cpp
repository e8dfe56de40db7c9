/*
 * Works out what the scanner records about a file. HashOpenFile streams an open file through MD5
 * in fixed blocks, up to the size the file had when it was opened, and asks an optional gate
 * before each block. HashFile and both GetFileMD5HashCode overloads open or take a file and build
 * on it; the latter turn the digest into hex text. FileVersionInfo splits a raw version buffer
 * into key and value pieces, and versionfields turns its properties into the company, product and
 * version a lookup uses. The remaining functions derive path forms, recognise the product's own
 * programs and name the running Windows version.
 */
#include "scanner/engine/file_identity.h"

#include "platform/files.h"
#include "platform/text.h"
#include "platform/version_info.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace engine {

namespace {

// A digest or version read that takes longer than this keeps what it has.
constexpr std::int64_t kReadLimitSeconds = 20;
// Reads are made in blocks of this size whatever block size the caller names.
constexpr std::size_t kReadBlock = std::size_t{256} * 1024;

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The next search starts just past the inserted text, so a replacement that itself contains
    // from is never matched again.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

std::string withoutZeros(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '\0')
            result += c;
    }
    return result;
}

// Only the text side is lowered before comparing, so word must be given in lower case to match; a
// word longer than the text never matches.
bool containsIgnoringCase(std::string_view text, std::string_view word)
{
    if (word.size() > text.size())
        return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && platform::asciiLower(text[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

}  // namespace

std::int64_t steadySeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

std::optional<platform::Md5Digest> HashOpenFile(platform::ReadOnlyFile& file, const ReadGate& gate)
{
    if (!file.isOpen())
        return std::nullopt;
    // Each thread keeps one 256 KiB buffer for its whole life, so concurrent hashing threads never
    // share it and repeated digests allocate nothing new.
    thread_local std::vector<unsigned char> buffer(kReadBlock);
    platform::Md5 hash;
    // Counting down from the size recorded at opening bounds the read, so content appended during
    // hashing is left out; a 600 KiB file is read as blocks of 256, 256 and 88 KiB.
    for (auto left = static_cast<std::uint64_t>(file.openedSize()); left > 0;) {
        // The gate is asked before every block, and a refusal drops the partial digest instead of
        // returning it.
        if (gate && !gate())
            return std::nullopt;
        const std::int64_t n =
            file.read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;  // cut short meanwhile: what is left is the content
        hash.update(buffer.data(), static_cast<std::size_t>(n));
        left -= static_cast<std::uint64_t>(n);
    }
    platform::Md5Digest digest = hash.finish();
    // A failure reported by the hash after finish is treated like an unreadable file.
    if (!hash.ok())
        return std::nullopt;
    return digest;
}

std::optional<platform::Md5Digest> HashFile(std::string_view windowsPath, std::size_t /*blockSize*/,
                                            const ReadGate& gate)
{
    platform::ReadOnlyFile file(windowsPath);
    return HashOpenFile(file, gate);
}

std::string GetFileMD5HashCode(std::string_view windowsPath, std::size_t /*blockSize*/, const SecondsClock& clock,
                               const ReadGate& gate)
{
    platform::ReadOnlyFile file(windowsPath);
    return GetFileMD5HashCode(file, clock, gate);
}

std::string GetFileMD5HashCode(platform::ReadOnlyFile& file, const SecondsClock& clock, const ReadGate& gate)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // start is read before hashing, so the limit checked below counts the whole read; llabs makes
    // a clock that steps backwards count as elapsed too, and a read that already took 25 seconds
    // yields 32 zeros.
    const std::int64_t start = clock();
    auto digest = HashOpenFile(file, gate);
    if (!digest)
        return {};
    std::string text(32, '0');
    for (std::size_t i = 0; i < digest->size(); ++i) {
        if (std::llabs(clock() - start) > kReadLimitSeconds)
            break;
        // Each byte becomes two digits, high nibble first: 0x3A gives "3A".
        text[2 * i] = kDigits[(*digest)[i] >> 4];
        text[2 * i + 1] = kDigits[(*digest)[i] & 0xF];
    }
    return text;
}

void FileVersionInfo::GetFileVersionInfo(std::string_view windowsPath, const SecondsClock& clock)
{
    *this = FileVersionInfo{};
    const std::string buffer = platform::fileVersionBuffer(windowsPath);
    // An empty buffer leaves the ten properties empty, as the reset just made them.
    if (buffer.empty())
        return;
    readBuffer(buffer, clock);
}

void FileVersionInfo::readBuffer(std::string_view buffer, const SecondsClock& clock)
{
    const std::int64_t start = clock();
    *this = FileVersionInfo{};
    // Each key points at the member it fills; a key not listed here is ignored.
    const std::array<std::pair<std::string_view, std::string*>, 10> properties{{
        {"CompanyName", &CompanyName},
        {"FileDescription", &FileDescription},
        {"FileVersion", &FileVersion},
        {"InternalName", &InternalName},
        {"OriginalFilename", &OriginalFilename},
        {"LegalCopyright", &LegalCopyright},
        {"ProductVersion", &ProductVersion},
        {"ProductName", &ProductName},
        {"Comments", &Comments},
        {"BuildID", &BuildID},
    }};
    static constexpr std::string_view kSeparator("\0\0\0", 3);

    // Only what follows the last \x01\x01 pair is parsed; without one, the whole buffer is.
    if (std::size_t last = buffer.rfind("\x01\x01"); last != std::string_view::npos)
        buffer.remove_prefix(last + 2);
    std::size_t begin = 0;
    // The test begin <= size lets the piece after the final \x01 be handled; once end reaches the
    // size, begin becomes size + 1 and the loop ends, so "A\x01B" gives the pieces "A" and "B".
    while (begin <= buffer.size()) {
        // The limit is checked once per piece, so a slow parse keeps the properties filled so far.
        if (std::llabs(clock() - start) > kReadLimitSeconds)
            return;
        std::size_t end = buffer.find('\x01', begin);
        if (end == std::string_view::npos)
            end = buffer.size();
        std::string_view piece = buffer.substr(begin, end - begin);
        begin = end + 1;

        // A piece with no run of three zero bytes carries no key and is skipped.
        std::size_t keyEnd = piece.find(kSeparator);
        if (keyEnd == std::string_view::npos)
            continue;
        // Zero bytes are dropped from the key, and below from the value, so a key stored with a
        // zero after each character compares equal to the plain name.
        std::string key = withoutZeros(piece.substr(0, keyEnd));
        for (const auto& [name, field] : properties) {
            if (key != name)
                continue;
            // The value runs to the next three-zero separator or to the piece's end; a key seen
            // twice keeps its last value.
            std::string_view rest = piece.substr(keyEnd + kSeparator.size());
            *field = withoutZeros(rest.substr(0, rest.find(kSeparator)));
        }
    }
}

VersionFields versionfields(FileVersionInfo& record, std::string_view windowsPath)
{
    // The record is first re-read from the file with the default clock, overwriting whatever it
    // held.
    record.GetFileVersionInfo(windowsPath);
    return versionfields(record);
}

VersionFields versionfields(const FileVersionInfo& record)
{
    VersionFields fields;
    fields.company = record.CompanyName;
    // A product name that is blank or only spaces falls back to the file description.
    fields.product = platform::trimSpaces(record.ProductName).empty() ? record.FileDescription : record.ProductName;
    // Only the first 20 characters of the product version are kept.
    fields.version = record.ProductVersion.substr(0, 20);

    std::string_view company = platform::trimSpaces(fields.company);
    if (company.empty() || company == "?")
        fields.company = "unknown company";
    std::string_view product = platform::trimSpaces(fields.product);
    if (product.empty() || product == "?")
        fields.product = "unknown product";

    // These replacements must run before lookupCharacters, which strips '<' and would leave the
    // placeholder texts unmatched.
    fields.product = replaceAll(std::move(fields.product), "TODO: <Product name>", "unknown Product");
    fields.product = replaceAll(std::move(fields.product), "TODO: <File description>", "unknown Product");
    fields.company = replaceAll(std::move(fields.company), "TODO: <Company name>", "unknown Company");

    // Applied last; the "unknown ..." texts pass through unchanged because they hold none of the
    // stripped characters.
    fields.company = lookupCharacters(fields.company);
    fields.product = lookupCharacters(fields.product);
    fields.version = lookupCharacters(fields.version);
    return fields;
}

std::string lookupCharacters(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            result += ' ';
        else if (c != '?' && c != '[' && c != '<')
            result += c;
    }
    return result;
}

std::string fileNameOf(std::string_view entry)
{
    std::string_view trimmed = platform::trimSpaces(entry);
    // Only backslashes separate folders here; a trimmed entry with none is returned whole.
    std::size_t slash = trimmed.rfind('\\');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string hashingPathOf(std::string_view entry)
{
    // An entry with no colon that mentions root in any case gets the drive of the Windows folder:
    // with "C:\Windows", "\SystemRoot\x.sys" becomes "C:\SystemRoot\x.sys".
    if (entry.find(':') == std::string_view::npos && containsIgnoringCase(entry, "root"))
        return platform::windowsFolder().substr(0, 2) + std::string(entry);
    return std::string(entry);
}

std::string normalisedPathOf(std::string_view entry)
{
    // Each doubled backslash is deleted outright, not collapsed, and then one leading backslash is
    // dropped, so "\a\b" becomes "a\b".
    std::string path = replaceAll(std::string(platform::trimSpaces(entry)), "\\\\", "");
    if (!path.empty() && path.front() == '\\')
        path.erase(0, 1);
    return path;
}

bool isownfile(std::string_view hashingPath)
{
    // A case-sensitive substring search anywhere in the path, so any path that contains one of
    // these names matches.
    for (std::string_view own : {"norvaneantimalware.exe", "norvaneserv.exe", "nvlive.exe"}) {
        if (hashingPath.find(own) != std::string_view::npos)
            return true;
    }
    return false;
}

std::string GetOSName(const platform::OsVersionInfo& v)
{
    // The 9x family is told apart by minor version; for 98, builds below 2183 are the first
    // edition, so build 2222 reads as Second Edition.
    if (v.platformId == platform::VER_PLATFORM_WIN32_WINDOWS) {
        switch (v.minorVersion) {
        case 0:
            return "Microsoft Windows 95";
        case 10:
            return v.buildNumber < 2183 ? "Microsoft Windows 98" : "Microsoft Windows 98 Second Edition";
        case 90:
            return "Microsoft Windows Mellinnium Edition";
        default:
            return {};
        }
    }
    if (v.platformId == platform::VER_PLATFORM_WIN32_NT) {
        // The NT family is told apart by major, then minor version: 6.1 gives Windows 7, and any
        // 6.x above 1 gives Windows 8; unlisted majors give an empty name.
        switch (v.majorVersion) {
        case 3:
            return "Microsoft Windows NT 3.51";
        case 4:
            return "Microsoft Windows NT 4.0";
        case 5:
            return v.minorVersion == 0 ? "Microsoft Windows 2000"
                : v.minorVersion == 1  ? "Microsoft Windows XP"
                                       : "Microsoft Windows Sever 2003";
        case 6:
            return v.minorVersion == 0 ? "Windows Vista" : v.minorVersion == 1 ? "Windows 7" : "Windows 8";
        default:
            return {};
        }
    }
    // Any other platform id gives "Other", unlike the empty name of an unknown version within a
    // known platform.
    return "Other";
}

std::string GetOSName()
{
    return GetOSName(platform::GetVersionExA());
}

}  // namespace engine
