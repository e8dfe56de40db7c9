/*
 * Loads the clean and threat signature lists, each on its own thread through loadList. With a
 * cache, loadList hashes the list file and takes a cache entry bound to that digest; otherwise it
 * deciphers the file, hashing what the decipher callback is given along the way, and stores a new
 * entry. loadLists changes the caller's lists only after both loads finish, then gathers the
 * problems, clean list first.
 */
#include "scanner/datafiles/list_loader.h"

#include "platform/files.h"
#include "platform/text.h"
#include "scanner/datafiles/list_store.h"

#include <chrono>
#include <future>

namespace datafiles {

namespace {

struct LoadedList {
    engine::SigText list;
    std::optional<ListProblem> problem;
    std::optional<platform::Sha256Digest> enciphered;  // of the file's bytes
};

// The digest of a file's bytes, read in pieces; nullopt when it cannot be
// read, or is too large for a list (which the deciphering then says).
std::optional<platform::Sha256Digest> fileDigest(const std::string& path)
{
    platform::ReadOnlyFile file(path);
    if (!file.isOpen() || !wholeFileFitsInMemory(file.openedSize()))
        return std::nullopt;
    platform::Sha256 digest;
    std::vector<char> piece(std::size_t{1} << 20);
    // Reads 1 MiB at a time, so the file is never held whole; a read of 0 ends the loop and a
    // negative one fails.
    while (std::int64_t n = file.read(piece.data(), piece.size())) {
        if (n < 0)
            return std::nullopt;
        digest.update(piece.data(), static_cast<std::size_t>(n));
    }
    return digest.finish();
}

LoadedList loadList(const std::string& appFolder, const char* fileName, ListCache* cache)
{
    LoadedList loaded;
    const std::string path = appFolder + "\\" + fileName;
    if (cache) {
        if (auto digest = fileDigest(path))
            if (auto cached = cache->load(path, *digest)) {
                loaded.list = std::move(*cached);
                loaded.enciphered = digest;
                return loaded;
            }
    }

    std::string plain;
    std::optional<platform::Sha256Digest> deciphered;
    // The callback's bytes are hashed while deciphering, so the file is not read a second time;
    // that digest becomes the list's file digest and its cache key.
    CryptResult result = makeListStore().DecryptToMemory(
        path, plain, [&deciphered](std::string_view read) { deciphered = platform::sha256(read); });
    // A list of spaces alone is a problem with code CryptOk, which describe() shows as "the list
    // is empty".
    if (!result.ok())
        loaded.problem = ListProblem{fileName, result.code, result.text};
    else if (platform::trimSpaces(plain).empty())
        loaded.problem = ListProblem{fileName, CryptOk, {}};
    else
        loaded.list.assign(std::move(plain));
    if (!loaded.problem)
        loaded.enciphered = deciphered;
    // Only a list that deciphered to text, and whose digest the callback produced, becomes a cache
    // entry.
    if (!loaded.problem && deciphered && cache)
        cache->store(path, *deciphered, loaded.list);
    return loaded;
}

}  // namespace

std::string ListLoadFailure::describe() const
{
    std::string text;
    for (const ListProblem& problem : lists) {
        if (!text.empty())
            text += "; ";
        text += problem.fileName + ": ";
        text +=
            problem.code == CryptOk ? "the list is empty" : problem.text + " (" + std::to_string(problem.code) + ")";
    }
    return text;
}

std::optional<ListLoadFailure> loadLists(std::string_view appFolder, engine::SignatureLists& lists, const Pump& pump,
                                         ListCache* cache)
{
    std::string folder(appFolder);
    auto clean = std::async(std::launch::async, loadList, folder, "data.sig", cache);
    auto threat = std::async(std::launch::async, loadList, folder, "data2.sig", cache);
    // Polls in 50 ms steps, so pump runs about 20 times a second while either load is pending.
    for (auto* pending : {&clean, &threat})
        while (pending->wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (pump)
                pump();

    LoadedList cleanList = clean.get();
    LoadedList threatList = threat.get();
    // Nothing in lists is touched until both futures are ready.
    lists.cleanSigs = std::move(cleanList.list);
    lists.threatSigs = std::move(threatList.list);
    lists.cleanFile = cleanList.enciphered;
    lists.threatFile = threatList.enciphered;
    lists.reloadSafe(appFolder);
    ListLoadFailure failure;
    for (LoadedList* loaded : {&cleanList, &threatList})
        if (loaded->problem)
            failure.lists.push_back(std::move(*loaded->problem));
    if (failure.lists.empty())
        return std::nullopt;
    return failure;
}

}  // namespace datafiles
