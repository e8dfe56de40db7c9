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

}  // namespace

void rewriteLists(std::vector<ListRewrite>& rewrites, const std::function<void()>& pump,
                  const std::function<void(int)>& progress)
{
    std::size_t totalChunks = 0;
    for (const ListRewrite& rewrite : rewrites)
        totalChunks += rewrite.plain.size() / datafiles::kChunkLength + 1;
    std::atomic<std::size_t> chunksDone = 0;
    std::vector<std::future<void>> writers;
    for (ListRewrite& rewrite : rewrites) {
        writers.push_back(std::async(std::launch::async, [&rewrite, &chunksDone] {
            // The store's pump runs after each chunk: here, on this thread, it only counts.
            datafiles::EzCryptoApi store = datafiles::makeListStore([&chunksDone] { ++chunksDone; });
            std::optional<platform::Sha256Digest> digest;
            datafiles::CryptResult result =
                store.EncryptToFile(std::move(rewrite.plain), rewrite.file,
                                    [&digest](std::string_view enciphered) { digest = platform::sha256(enciphered); });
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
        writer.get();
    }
    if (progress && shown != 100)
        progress(100);
}

}  // namespace update
