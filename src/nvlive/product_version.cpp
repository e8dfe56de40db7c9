/*
 * Finds, in the text of the version file, the first product record newer than the running program,
 * and words the question put to the user. textLines splits the text, and findNewerProduct reads it
 * seven lines at a time, comparing each record with isNewer.
 */
#include "nvlive/product_version.h"

#include "nvlive/liveupdate_settings.h"
#include "platform/text.h"

#include <vector>

namespace nvlive {

std::string ProductVersion::text() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

ProductVersion ownProductVersion()
{
    return {NORVANE_VERSION_MAJOR, NORVANE_VERSION_MINOR, NORVANE_VERSION_PATCH};
}

namespace {

// Lines as a line reader gives them: ended by CR LF, LF or CR.
std::vector<std::string_view> textLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // A CR LF pair counts as one line end, so "1\r\n2" gives two lines, not three; a final
        // line end adds no empty line.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

bool isNewer(const ProductVersion& a, const ProductVersion& own)
{
    // Example with own 2.3.4: 3.0.0 is newer by major, 2.4.0 by minor and 2.3.5 by revision, while
    // 1.9.9 and 2.2.9 are not.
    return own.major < a.major || (own.minor < a.minor && own.major <= a.major)
        || (own.revision < a.revision && own.minor <= a.minor && own.major <= a.major);
}

}  // namespace

std::optional<ProductRecord> findNewerProduct(std::string_view cupText, const ProductVersion& own)
{
    const auto lines = textLines(cupText);
    // A trailing record of fewer than seven lines is never read. The fourth line of each record is
    // skipped, and the size keeps its blanks, unlike the location and file name.
    for (std::size_t i = 0; i + 7 <= lines.size(); i += 7) {
        const ProductVersion available{numericValue(lines[i]), numericValue(lines[i + 1]), numericValue(lines[i + 2])};
        if (isNewer(available, own))
            return ProductRecord{available, std::string(platform::trimSpaces(lines[i + 4])),
                                 std::string(platform::trimSpaces(lines[i + 5])), std::string(lines[i + 6])};
    }
    return std::nullopt;
}

std::string newerProductQuestion(const ProductVersion& available, const ProductVersion& own)
{
    // The lines of the question are separated by a lone CR.
    return "There Is a new version Of Kelvo Tuneup Pro\rDo you want to start downloading\rThe new version number is: "
        + available.text() + "\rThe old version is: " + own.text();
}

}  // namespace nvlive
