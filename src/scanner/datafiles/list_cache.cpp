#include "scanner/datafiles/list_cache.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/own_folder.h"
#include "platform/text.h"
#include "scanner/datafiles/ez_crypto_api.h"
#include "scanner/datafiles/list_store.h"

#include <cstdio>
#include <cstring>

namespace datafiles {

namespace {

using Slot = std::uint64_t;
using platform::SealingKey;

// An entry: the header, then the sealed index, then the sealed text.
//   magic (8) | format (4) | index layout (8) | salt (16)
//   | digest of the list file (32)
//   | per section: plain length (8) | nonce (12) | tag (16)
// The index section is the index's table as it lies in memory, whose
// slots point into the text section: taking it back costs no more than
// reading it. The bytes up to the digest, the section's name and its length
// are the associated data of each section, so a section cannot be moved to
// another entry or place. Slots are in this machine's byte order: the cache
// is the machine's own. Bump kFormat whenever the entry's layout or meaning
// changes.
constexpr char kMagic[8] = {'N', 'V', 'L', 'C', 'A', 'C', 'H', 'E'};
constexpr std::uint32_t kFormat = 2;
constexpr std::size_t kBoundLength = sizeof kMagic + 4 + 8 + 16 + 32;
constexpr std::size_t kSectionLength = 8 + 12 + 16;
constexpr std::size_t kHeaderLength = kBoundLength + 2 * kSectionLength;
constexpr std::string_view kPurpose = "norvane list index cache";

struct Section {
    std::uint64_t length = 0;
    SealingKey::Nonce nonce{};
    SealingKey::Tag tag{};
};

struct Header {
    std::uint64_t layout = engine::DigestIndex::layout();
    SealingKey::Salt salt{};
    platform::Sha256Digest enciphered{};
    Section index;
    Section text;
};

template <typename T>
void put(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
void take(std::string_view& in, T& value)
{
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
}

std::string bound(const Header& header)
{
    std::string out(kMagic, sizeof kMagic);
    put(out, kFormat);
    put(out, header.layout);
    put(out, header.salt);
    put(out, header.enciphered);
    return out;
}

std::string associated(const Header& header, std::string_view name, std::uint64_t length)
{
    std::string data = bound(header);
    data += name;
    put(data, length);
    return data;
}

std::string encode(const Header& header)
{
    std::string out = bound(header);
    for (const Section* section : {&header.index, &header.text}) {
        put(out, section->length);
        put(out, section->nonce);
        put(out, section->tag);
    }
    return out;
}

std::optional<Header> decode(std::string_view in)
{
    if (in.size() != kHeaderLength || in.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
        return std::nullopt;
    in.remove_prefix(sizeof kMagic);
    std::uint32_t format = 0;
    take(in, format);
    if (format != kFormat)
        return std::nullopt;
    Header header;
    take(in, header.layout);
    if (header.layout != engine::DigestIndex::layout())
        return std::nullopt;
    take(in, header.salt);
    take(in, header.enciphered);
    for (Section* section : {&header.index, &header.text}) {
        take(in, section->length);
        take(in, section->nonce);
        take(in, section->tag);
    }
    return header;
}

bool readFully(const platform::ReadOnlyFile& file, std::uint64_t offset, char* buffer, std::size_t size)
{
    while (size > 0) {
        std::int64_t n = file.readAt(offset, buffer, size);
        if (n <= 0)
            return false;
        offset += static_cast<std::uint64_t>(n);
        buffer += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<SealingKey> keyFor(const Header& header)
{
    return SealingKey::derive(listPassword(), header.salt, kPurpose);
}

// Reads the sealed section that starts at offset of an open entry into
// bytes and opens it; false when it no longer carries its tag.
bool readSection(const platform::ReadOnlyFile& file, const SealingKey& key, const Header& header, std::string_view name,
                 const Section& section, std::uint64_t offset, std::span<char> bytes)
{
    return readFully(file, offset, bytes.data(), bytes.size())
        && key.open(section.nonce, associated(header, name, section.length), bytes, section.tag);
}

bool sealSection(const SealingKey& key, const Header& header, std::string_view name, Section& section,
                 std::span<char> bytes)
{
    section.length = bytes.size();
    return platform::randomBytes(section.nonce)
        && key.seal(section.nonce, associated(header, name, section.length), bytes, section.tag);
}

// The whole entry of a list; nullopt when sealing fails.
std::optional<std::string> buildEntry(const platform::Sha256Digest& enciphered, const engine::DigestIndex& index,
                                      const std::string& text)
{
    Header header;
    header.enciphered = enciphered;
    if (!platform::randomBytes(header.salt))
        return std::nullopt;
    auto key = keyFor(header);
    if (!key)
        return std::nullopt;
    const std::size_t tableBytes = index.table().size() * sizeof(Slot);
    std::string entry(kHeaderLength, '\0');
    entry.reserve(kHeaderLength + tableBytes + text.size());
    entry.append(reinterpret_cast<const char*>(index.table().data()), tableBytes);
    entry.append(text);
    std::span<char> body(entry.data() + kHeaderLength, tableBytes + text.size());
    if (!sealSection(*key, header, "index", header.index, body.first(tableBytes))
        || !sealSection(*key, header, "text", header.text, body.subspan(tableBytes)))
        return std::nullopt;
    entry.replace(0, kHeaderLength, encode(header));
    return entry;
}

}  // namespace

ListCache::ListCache(std::string folder) : folder_(std::move(folder)) {}

std::unique_ptr<ListCache> ListCache::forUser()
{
    auto folder = platform::userCacheFolder();
    if (!folder)
        return nullptr;
    return std::make_unique<ListCache>(std::move(*folder));
}

ListCache::~ListCache()
{
    wait();
}

std::string ListCache::entryName(std::string_view listFile) const
{
    // Several application folders (an installation, a build) keep apart.
    auto digest = platform::sha256(platform::lowerCase(listFile)).value_or(platform::Sha256Digest{});
    char prefix[17];
    for (std::size_t i = 0; i < 8; ++i)
        std::snprintf(prefix + 2 * i, 3, "%02x", digest[i]);
    std::string_view name = listFile.substr(listFile.find_last_of('\\') + 1);
    return std::string(prefix) + "-" + std::string(name) + ".cache";
}

std::string ListCache::entryPath(std::string_view listFile) const
{
    return folder_ + "\\" + entryName(listFile);
}

std::optional<engine::SigText> ListCache::load(std::string_view listFile,
                                               const platform::Sha256Digest& enciphered) const
{
    // Only the user's own folder is read, and in it only a regular file:
    // a link there is someone else's doing.
    auto folder = platform::OwnFolder::open(folder_);
    if (!folder)
        return std::nullopt;
    platform::ReadOnlyFile file = folder->openFile(entryName(listFile));
    std::string headerBytes(kHeaderLength, '\0');
    if (!file.isOpen() || !wholeFileFitsInMemory(file.size())
        || !readFully(file, 0, headerBytes.data(), headerBytes.size()))
        return std::nullopt;
    auto header = decode(headerBytes);
    if (!header || header->enciphered != enciphered || header->index.length % sizeof(Slot) != 0
        || header->index.length == 0 || header->text.length == 0
        || static_cast<std::uint64_t>(file.size()) != kHeaderLength + header->index.length + header->text.length)
        return std::nullopt;
    auto key = keyFor(*header);
    std::vector<Slot> table;
    std::string text;
    platform::resizeInLargePages(table, header->index.length / sizeof(Slot));
    platform::resizeInLargePages(text, header->text.length);
    if (!key
        || !readSection(file, *key, *header, "index", header->index, kHeaderLength,
                        {reinterpret_cast<char*>(table.data()), header->index.length})
        || !readSection(file, *key, *header, "text", header->text, kHeaderLength + header->index.length, text))
        return std::nullopt;
    return engine::SigText::indexed(std::move(table), std::move(text));
}

void ListCache::store(std::string_view listFile, const platform::Sha256Digest& enciphered, const engine::SigText& list)
{
    std::shared_ptr<const engine::DigestIndex> index = list.sharedIndex();
    if (!index || list.empty())
        return;
    Entry entry{entryName(listFile), enciphered, std::move(index), list.sharedText()};
    std::lock_guard guard(writersGuard_);
    if (holding_)
        held_.push_back(std::move(entry));
    else
        startWriter(std::move(entry));
}

void ListCache::startWriter(Entry entry)
{
    writers_.emplace_back([this, entry = std::move(entry)] {
        std::lock_guard writing(writing_);
        // A cache that cannot be written is rebuilt next time; one that is
        // not the user's own is never written.
        auto folder = platform::OwnFolder::open(folder_);
        if (!folder)
            return;
        if (auto built = buildEntry(entry.enciphered, *entry.index, *entry.text))
            static_cast<void>(folder->replaceFile(entry.name, *built));
    });
}

void ListCache::holdWrites()
{
    std::lock_guard guard(writersGuard_);
    holding_ = true;
}

void ListCache::releaseWrites()
{
    std::lock_guard guard(writersGuard_);
    holding_ = false;
    for (Entry& entry : held_)
        startWriter(std::move(entry));
    held_.clear();
}

void ListCache::wait()
{
    std::vector<std::thread> writers;
    {
        std::lock_guard guard(writersGuard_);
        writers.swap(writers_);
    }
    for (std::thread& writer : writers)
        writer.join();
}

}  // namespace datafiles
