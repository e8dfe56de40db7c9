/*
 * Writes every updated list file at once, each on its own thread, while the caller's thread keeps
 * reporting progress and pumping events. Each writer checks first whether its file still holds the
 * bytes its text was read from; if so, those bytes and the plain length they cover are passed as
 * the start, so the store can keep them. Each store's per-chunk callback only bumps a shared
 * atomic counter. The calling thread turns that counter into a percentage every 20 ms. Results go
 * back into each ListRewrite: written, enciphered or failure.
 */
#include "scanner/update/list_rewrite.h"

#include "platform/files.h"
#include "platform/write_failure.h"
#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/list_store.h"

#include <atomic>
#include <chrono>
#include <future>

namespace update {

namespace {

constexpr auto kPumpInterval = std::chrono::milliseconds(20);

// The bytes of a list file while it holds exactly those of digest; nullopt
// when it changed, or cannot be read whole.
std::optional<std::string> unchangedFile(const std::string& file, const platform::Sha256Digest& digest)
{
    // The file is read whole, so one larger than datafiles::wholeFileFitsInMemory allows is
    // treated as changed, and everything is enciphered again.
    platform::ReadOnlyFile opened(file);
    if (!opened.isOpen() || !datafiles::wholeFileFitsInMemory(opened.openedSize()))
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(opened.openedSize()), '\0');
    std::size_t got = 0;
    // read may return fewer bytes than asked, so it loops. A result of 0 or less before the buffer
    // is full means the file shrank or failed, and it counts as changed.
    while (got < bytes.size()) {
        std::int64_t n = opened.read(bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    if (platform::sha256(bytes) != digest)
        return std::nullopt;
    return bytes;
}

}  // namespace

void rewriteLists(std::vector<ListRewrite>& rewrites, const std::function<void()>& pump,
                  const std::function<void(int)>& progress)
{
    std::size_t totalChunks = 0;
    // Each file counts its whole chunks plus one. A plain of 2·kChunkLength+5 bytes counts 3, and
    // an empty one counts 1, so totalChunks is never 0 when there is a rewrite.
    for (const ListRewrite& rewrite : rewrites)
        totalChunks += rewrite.plain.size() / datafiles::kChunkLength + 1;
    std::atomic<std::size_t> chunksDone = 0;
    std::vector<std::future<void>> writers;
    for (ListRewrite& rewrite : rewrites) {
        // The lambda holds a reference to a vector element. That stays valid because rewrites is
        // not resized while the writers run.
        writers.push_back(std::async(std::launch::async, [&rewrite, &chunksDone] {
            // The store's pump runs after each chunk: here, on this thread, it only counts.
            datafiles::EzCryptoApi store = datafiles::makeListStore([&chunksDone] { ++chunksDone; });
            std::optional<std::string> unchanged;
            // Without a previous digest or any unchanged length, start stays default and the whole
            // plain is enciphered.
            if (rewrite.current && rewrite.unchangedPlain > 0)
                unchanged = unchangedFile(rewrite.file, *rewrite.current);
            datafiles::EncipheredStart start;
            if (unchanged)
                start = {*unchanged, rewrite.unchangedPlain};
            std::optional<platform::Sha256Digest> digest;
            datafiles::CryptResult result = store.EncryptToFile(
                std::move(rewrite.plain), rewrite.file,
                [&digest](std::string_view enciphered) { digest = platform::sha256(enciphered); }, start);
            // After the move, plain's contents are unspecified; clear leaves it empty.
            rewrite.plain.clear();
            rewrite.written = result.ok();
            if (rewrite.written)
                rewrite.enciphered = digest;
            else {
                std::string reason = result.text;
                // A file error says the system's reason as well (a full disk).
                if (result.code == datafiles::CryptOpenFailed || result.code == datafiles::CryptWriteFailed)
                    reason += " (" + platform::lastFileErrorText() + ")";
                rewrite.failure = platform::WriteFailure{rewrite.file, reason}.text();
            }
        }));
    }
    // -1 matches no percentage, so the first check always reports.
    int shown = -1;
    for (auto& writer : writers) {
        while (writer.wait_for(kPumpInterval) != std::future_status::ready) {
            int percent =
                totalChunks == 0 ? 100 : static_cast<int>(std::min(chunksDone.load(), totalChunks) * 100 / totalChunks);
            if (progress && percent != shown)
                progress(shown = percent);
            if (pump)
                pump();
        }
        // get rethrows anything a writer threw, and writers are waited on in order. A later writer
        // that finished early just passes its wait at once.
        writer.get();
    }
    // A fast write may finish before any check reported 100, so it is sent here.
    if (progress && shown != 100)
        progress(100);
}

}  // namespace update
