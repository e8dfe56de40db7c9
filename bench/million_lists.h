#pragma once
// The enciphered lists of the start-up benchmarks: a clean and a threat list
// of a million digests each (about 34 MB apiece), one lower-case digest a
// line as the vendor's lists hold them.

#include "platform/files.h"
#include "scanner/datafiles/list_store.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace bench {

constexpr std::size_t kListDigests = 1'000'000;

inline std::string digestLines(std::mt19937_64& random)
{
    std::string text;
    text.reserve(kListDigests * 34);
    char line[40];
    for (std::size_t i = 0; i < kListDigests; ++i) {
        std::snprintf(line, sizeof line, "%016llx%016llx\r\n", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        text += line;
    }
    return text;
}

inline bool writeEnciphered(const std::filesystem::path& file, const std::string& plain)
{
    std::ofstream(file, std::ios::binary).write(plain.data(), static_cast<std::streamsize>(plain.size()));
    return datafiles::makeListStore().EncryptFile(platform::toWindowsPath(file)).ok();
}

}  // namespace bench
