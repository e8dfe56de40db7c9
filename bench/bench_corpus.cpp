// Writes the deterministic corpus of the scan benchmark: a folder tree of
// about 15,000 files that the scan masks select (about 1 GB: many small
// files, a few of several MB) plus files they skip, and plain clean and
// threat lists of 1,000,000 digests each that know some of the files.
//
// Usage: bench_corpus OUTDIR   (writes OUTDIR/tree, OUTDIR/clean.txt,
// OUTDIR/threat.txt, OUTDIR/selected.txt)

#include "platform/crypto.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSmallFiles = 14'900;
constexpr int kLargeFiles = 100;
constexpr int kSkippedFiles = 3'000;
constexpr std::size_t kListSize = 1'000'000;

const char* const kSelected[] = {".exe", ".dll", ".DLL", ".bat", ".js", ".ocx", ".scr", ".inf", ".vbs", ".reg"};
const char* const kSkipped[] = {".txt", ".jpg", ".dat", ".log"};

std::string hex(const platform::Md5Digest& digest)
{
    std::string text;
    for (unsigned char b : digest) {
        text += "0123456789abcdef"[b >> 4];
        text += "0123456789abcdef"[b & 15];
    }
    return text;
}

std::string randomDigest(std::mt19937_64& random)
{
    platform::Md5Digest bytes;
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return hex(bytes);
}

fs::path folderFor(const fs::path& tree, std::mt19937_64& random)
{
    fs::path folder = tree;
    int depth = static_cast<int>(random() % 5);
    for (int level = 0; level < depth; ++level)
        folder /= "dir" + std::to_string(level) + "_" + std::to_string(random() % 6);
    return folder;
}

std::string content(std::size_t size, std::mt19937_64& random)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t v = random();
        std::memcpy(data.data() + i, &v, 8);
    }
    return data;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_corpus OUTDIR\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    const fs::path tree = out / "tree";
    fs::create_directories(tree);
    std::mt19937_64 random(15000);

    std::vector<std::string> digests;
    std::ofstream selected(out / "selected.txt");
    auto writeFile = [&](const fs::path& path, const std::string& data, bool isSelected) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        if (isSelected) {
            digests.push_back(hex(platform::md5(data)));
            selected << path.string() << '\0';
        }
    };
    for (int i = 0; i < kSmallFiles + kLargeFiles; ++i) {
        const bool large = i % ((kSmallFiles + kLargeFiles) / kLargeFiles) == 0;
        std::size_t size = large ? 2'000'000 + random() % 8'000'000 : 1'000 + random() % 60'000;
        const char* ext = kSelected[random() % std::size(kSelected)];
        writeFile(folderFor(tree, random) / ("file" + std::to_string(i) + ext), content(size, random), true);
    }
    for (int i = 0; i < kSkippedFiles; ++i) {
        const char* ext = kSkipped[random() % std::size(kSkipped)];
        writeFile(folderFor(tree, random) / ("other" + std::to_string(i) + ext),
                  content(2'000 + random() % 20'000, random), false);
    }

    // A fifth of the files are known clean, a few are threats, the rest unknown.
    std::ofstream clean(out / "clean.txt"), threat(out / "threat.txt");
    for (std::size_t i = 0; i < kListSize; ++i) {
        clean << (i < digests.size() && i % 5 == 0 ? digests[i] : randomDigest(random)) << "\r\n";
        threat << (i < digests.size() && i % 997 == 1 ? digests[i] : randomDigest(random)) << "\r\n";
    }
    std::printf("%zu selected files\n", digests.size());
    return 0;
}
