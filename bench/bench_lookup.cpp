// Verdicts per second against a threat list of a million digests, and the
// time to index that list.
//
// Prints:
//   verdicts_per_second N
//   index_build_seconds S

#include "scanner/engine/signature_lists.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::string randomDigest(std::mt19937_64& random)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digest(32, '0');
    std::uint64_t a = random(), b = random();
    for (int i = 0; i < 16; ++i) {
        digest[i] = kHex[(a >> (4 * i)) & 15];
        digest[16 + i] = kHex[(b >> (4 * i)) & 15];
    }
    return digest;
}

// A list as delivered: one digest a line.
std::string listOf(std::size_t count, std::mt19937_64& random, std::vector<std::string>* keep)
{
    std::string text;
    text.reserve(count * 34);
    for (std::size_t i = 0; i < count; ++i) {
        std::string digest = randomDigest(random);
        text += digest;
        text += "\r\n";
        if (keep && i % 10 == 0)
            keep->push_back(std::move(digest));
    }
    return text;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    std::mt19937_64 random(20261212);
    std::vector<std::string> threats, cleans;
    std::string threatText = listOf(1'000'000, random, &threats);
    std::string cleanText = listOf(1'000'000, random, &cleans);
    // The user's safe list: a few hundred lines of digests run together.
    std::string safeText;
    for (int line = 0; line < 300; ++line)
        safeText += randomDigest(random) + randomDigest(random) + randomDigest(random) + "\r\n";

    engine::SignatureLists lists;
    auto start = std::chrono::steady_clock::now();
    lists.threatSigs.assign(std::move(threatText));
    const double indexSeconds = secondsSince(start);
    lists.cleanSigs.assign(std::move(cleanText));
    lists.safeSigs.assign(std::move(safeText));

    // Mostly unknown files, as on a real disk, with some clean and threats.
    std::vector<std::string> queries;
    for (int i = 0; i < 2'000'000; ++i) {
        int kind = static_cast<int>(random() % 10);
        if (kind == 0)
            queries.push_back(threats[random() % threats.size()]);
        else if (kind < 4)
            queries.push_back(cleans[random() % cleans.size()]);
        else
            queries.push_back(randomDigest(random));
    }

    std::size_t tally[5] = {};
    start = std::chrono::steady_clock::now();
    for (const auto& q : queries)
        ++tally[static_cast<int>(engine::sigverdict(lists, q))];
    const double querySeconds = secondsSince(start);

    std::fprintf(stderr, "clean %zu, threat %zu, unknown %zu\n", tally[1], tally[3], tally[4]);
    std::printf("verdicts_per_second %.0f\n", static_cast<double>(queries.size()) / querySeconds);
    std::printf("index_build_seconds %.3f\n", indexSeconds);
    return 0;
}
