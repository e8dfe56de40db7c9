#include "scanner/update/list_file_writer.h"

#include "platform/write_failure.h"
#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/ez_crypto_api.h"
#include "scanner/datafiles/list_store.h"

#include <algorithm>
#include <span>

namespace update {

namespace {

using datafiles::kChunkLength;

// Plain text is enciphered and written in runs of this many chunks.
constexpr std::size_t kRunChunks = 1024;

}  // namespace

ListFileWriter::ListFileWriter(std::string file) : file_(std::move(file)) {}

bool ListFileWriter::fail(std::string reason)
{
    failure_ = platform::WriteFailure{file_, std::move(reason)}.text();
    replacement_.reset();
    return false;
}

bool ListFileWriter::begin(std::string_view text, const std::optional<platform::Sha256Digest>& current)
{
    key_ = platform::TripleDes112Key::derive(platform::md5(datafiles::listPassword()));
    if (!key_)
        return fail("the list key cannot be made");
    keptAttribute_ = datafiles::attributeKeptOnRewrite(platform::GetFileAttributesA(file_));
    replacement_.emplace(file_);
    switch (replacement_->opened()) {
    case platform::ReplaceResult::Written:
        break;
    case platform::ReplaceResult::HardLinksNotKept:
        return fail("the file has other hard links, which a rewrite would split");
    case platform::ReplaceResult::OwnerNotKept:
        return fail("the file's owner or group cannot be kept");
    default:
        return fail(platform::lastFileErrorText());
    }
    // Only the whole chunks of a text longer than one chunk were enciphered
    // as non-final steps, and so keep their cipher text.
    const std::size_t keptChunks = text.size() > kChunkLength ? text.size() / kChunkLength : 0;
    if (current && keptChunks > 0 && copyUnchangedChunks(keptChunks, *current))
        text.remove_prefix(keptChunks * kChunkLength);
    else if (!failure_.empty())
        return false;
    return append(text);
}

bool ListFileWriter::copyUnchangedChunks(std::size_t chunks, const platform::Sha256Digest& current)
{
    // One open file, read twice: its digest first, then the chunks kept.
    platform::ReadOnlyFile old(file_);
    const std::size_t keptBytes = chunks * kChunkLength;
    if (!old.isOpen() || static_cast<std::uint64_t>(old.openedSize()) < keptBytes)
        return false;
    std::string buffer(kRunChunks * kChunkLength, '\0');
    platform::Sha256 oldDigest;
    for (std::int64_t n; (n = old.read(buffer.data(), buffer.size())) != 0;) {
        if (n < 0)
            return false;
        oldDigest.update(buffer.data(), static_cast<std::size_t>(n));
    }
    if (oldDigest.finish() != current)
        return false;
    for (std::size_t at = 0; at < keptBytes;) {
        const std::size_t want = std::min(buffer.size(), keptBytes - at);
        const std::int64_t n = old.readAt(at, buffer.data(), want);
        if (n <= 0)
            return fail("the old file could not be read again");
        if (!writeCipher(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            return false;
        at += static_cast<std::size_t>(n);
    }
    // The chain goes on from the last block kept.
    char lastBlock[platform::TripleDes112Key::kBlockSize];
    if (old.readAt(keptBytes - sizeof lastBlock, lastBlock, sizeof lastBlock) != std::int64_t(sizeof lastBlock))
        return fail("the old file could not be read again");
    if (!key_->continueEncryptionAfter(std::span<const char, sizeof lastBlock>(lastBlock)))
        return fail("the list cannot be enciphered");
    chunksWritten_ = chunks;
    return true;
}

bool ListFileWriter::append(std::string_view plain)
{
    while (!plain.empty()) {
        const std::size_t take = std::min(plain.size(), kRunChunks * kChunkLength);
        pending_.append(plain.substr(0, take));
        plain.remove_prefix(take);
        if (!encipherWholeChunks())
            return false;
    }
    return true;
}

bool ListFileWriter::encipherWholeChunks()
{
    std::size_t whole = pending_.size() / kChunkLength * kChunkLength;
    // A first chunk with nothing after it yet may be the whole text, whose
    // one block is final.
    if (chunksWritten_ == 0 && pending_.size() <= kChunkLength)
        whole = 0;
    if (whole == 0)
        return true;
    if (!key_->encrypt(std::span<char>(pending_.data(), whole)))
        return fail("the list cannot be enciphered");
    if (!writeCipher(std::string_view(pending_).substr(0, whole)))
        return false;
    pending_.erase(0, whole);
    chunksWritten_ += whole / kChunkLength;
    return true;
}

bool ListFileWriter::writeCipher(std::string_view bytes)
{
    if (!replacement_ || !replacement_->write(bytes))
        return fail(platform::lastFileErrorText());
    written_.update(bytes.data(), bytes.size());
    return true;
}

bool ListFileWriter::finish()
{
    if (!replacement_)
        return false;
    // A text of more than one chunk that ends on a chunk border has no
    // final block; any other ends with one, padded.
    if (chunksWritten_ == 0 || !pending_.empty()) {
        if (!key_->encryptFinal(pending_, 0))
            return fail("the list cannot be enciphered");
        if (!writeCipher(pending_))
            return false;
        pending_.clear();
    }
    if (!replacement_->finish())
        return fail(platform::lastFileErrorText());
    digest_ = written_.finish();
    return true;
}

bool ListFileWriter::commit()
{
    if (!replacement_ || !replacement_->commit())
        return fail(platform::lastFileErrorText());
    platform::SetFileAttributesA(file_, keptAttribute_);
    return true;
}

}  // namespace update
