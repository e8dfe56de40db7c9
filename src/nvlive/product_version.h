#pragma once
// The product version check: "cup.txt" of the application folder holds
// records of seven lines (major, minor, revision, unused, download
// location, download file name, size in bytes); the first record newer
// than the running program is offered. A missing, short or unreadable file
// offers nothing.

#include <optional>
#include <string>
#include <string_view>

namespace nvlive {

struct ProductVersion {
    long long major = 0;
    long long minor = 0;
    long long revision = 0;

    std::string text() const;  // "1.2.3"
};

struct ProductRecord {
    ProductVersion version;
    std::string location;  // trimmed
    std::string fileName;  // trimmed
    std::string size;      // as written
};

// The running program's version, as the build gives it.
ProductVersion ownProductVersion();

// The first record of the text newer than own: a higher major; or a higher
// minor with a major not lower; or a higher revision with neither the
// minor nor the major lower. Only whole records count.
std::optional<ProductRecord> findNewerProduct(std::string_view cupText, const ProductVersion& own);

// The question asked for a newer product.
std::string newerProductQuestion(const ProductVersion& available, const ProductVersion& own);

}  // namespace nvlive
