/*
 * Keeps each signature list text with a hash index of every 32-character lower-case hex window in
 * it, so a digest lookup is a table probe rather than a search of the text. Text and index sit
 * behind shared pointers and are copied before any change while another reader holds them, so what
 * sharedText and sharedIndex hand out never changes under its reader. A text too large to index
 * sets covered_ to false, and lookups fall back to substring search until the text is assigned or
 * cleared. SignatureLists loads the three lists, and sigverdict asks them in turn about one
 * digest.
 */
#include "scanner/engine/signature_lists.h"

#include "platform/own_file.h"
#include "platform/text.h"

#include <array>

namespace engine {

namespace {

constexpr std::size_t kDigestLength = 32;
// Past this many distinct windows (a text of run-together hex far larger
// than any list) the index would cost more than it saves.
constexpr std::size_t kMaxIndexedWindows = std::size_t{1} << 23;

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

std::uint64_t nibble(char c)
{
    // Called only on characters isLowerHex accepted: '7' gives 7, 'c' gives 12.
    return static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
}

}  // namespace

std::optional<SigText> SigText::indexed(std::vector<std::uint64_t> table, std::string text)
{
    // fromTable gets the text's size, and a table it rejects yields nullopt.
    auto index = DigestIndex::fromTable(std::move(table), text.size());
    if (!index)
        return std::nullopt;
    SigText list;
    list.text_ = std::make_shared<std::string>(std::move(text));
    list.index_ = std::make_shared<DigestIndex>(std::move(*index));
    return list;
}

const std::string& SigText::text() const
{
    static const std::string kNoText;
    // A null text reads as a static empty string, so the returned reference never dangles.
    return text_ ? *text_ : kNoText;
}

std::shared_ptr<const std::string> SigText::sharedText() const
{
    // Callers always get a non-null pointer: a fresh empty string when there is no text.
    return text_ ? text_ : std::make_shared<const std::string>();
}

void SigText::assign(std::string text)
{
    text_ = std::make_shared<std::string>(std::move(text));
    // covered_ goes back to true, so a text replacing an oversized one is indexed again from
    // scratch.
    index_.reset();
    covered_ = true;
    indexFrom(0);
}

void SigText::append(std::string_view piece)
{
    // Copy-on-write: a text a sharedText reader still holds is copied before the append, so that
    // reader keeps the old text.
    if (!text_ || text_.use_count() > 1)
        text_ = std::make_shared<std::string>(text());
    std::size_t oldSize = text_->size();
    text_->append(piece);
    std::size_t start = oldSize;
    // Steps back over at most 31 hex characters, the most a window crossing the old end can take
    // from it; earlier windows lie wholly in the old text and are indexed already. Example: an old
    // end of 10 hex characters and a piece of 30 give a run of 40 from start, hence 9 windows,
    // each crossing the old end.
    while (start > 0 && oldSize - start < kDigestLength - 1 && isLowerHex((*text_)[start - 1]))
        --start;
    indexFrom(start);
}

void SigText::clear()
{
    text_.reset();
    // The empty text counts as fully indexed by a null index.
    index_.reset();
    covered_ = true;
}

// Indexes every 32-character window of lower-case hex that starts at or
// after start; a run of hex is taken to begin at start.
void SigText::indexFrom(std::size_t start)
{
    // Once a text has lost its index, later appends are not indexed either; only assign and clear
    // turn indexing back on.
    if (!covered_ || !text_)
        return;
    // The index is copied rather than changed in place while a sharedIndex reader holds it.
    if (!index_)
        index_ = std::make_shared<DigestIndex>();
    else if (index_.use_count() > 1)
        index_ = std::make_shared<DigestIndex>(*index_);
    const char* text = text_->data();
    const std::size_t size = text_->size();
    // The windows are counted first, so that the table is sized once.
    std::size_t windows = 0;
    for (std::size_t i = start; i < size;) {
        while (i < size && !isLowerHex(text[i]))
            ++i;
        const std::size_t runStart = i;
        while (i < size && isLowerHex(text[i]))
            ++i;
        // A run of L hex characters holds L - 31 windows: a run of 40 holds 9, a run of 31 none.
        if (i - runStart >= kDigestLength)
            windows += i - runStart - kDigestLength + 1;
    }
    // Too large a text or too many windows drops the whole index, old entries included, and
    // contains then searches the text.
    if (size > DigestIndex::kMaxTextSize || index_->size() + windows > kMaxIndexedWindows) {
        index_.reset();
        covered_ = false;
        return;
    }
    index_->reserve(index_->size() + windows, text);

    // Each slot is fetched a few windows before it is written: a large list
    // is indexed at memory speed rather than one cache miss at a time.
    constexpr std::size_t kAhead = 16;
    struct Pending {
        DigestIndex::Key key;
        std::size_t position;
    };
    std::array<Pending, kAhead> pending{};
    std::size_t queued = 0;
    for (std::size_t i = start; i < size;) {
        while (i < size && !isLowerHex(text[i]))
            ++i;
        DigestIndex::Key key{0, 0};
        std::size_t run = 0;
        for (; i < size && isLowerHex(text[i]); ++i, ++run) {
            // The key is a 128-bit shift register: each character enters four bits at the low end
            // and the top nibble of key[1] carries into key[0]. After 32 characters it holds
            // exactly the current window.
            key[0] = (key[0] << 4) | (key[1] >> 60);
            key[1] = (key[1] << 4) | nibble(text[i]);
            // The first 31 characters of a run only fill the key; from the 32nd on, each character
            // completes one window.
            if (run + 1 < kDigestLength)
                continue;
            // Ring of 16 pending windows: the slot's occupant, queued and prefetched 16 windows
            // ago, is inserted before the new window takes its place.
            Pending& next = pending[queued % kAhead];
            if (queued >= kAhead)
                index_->insert(next.key, next.position, text);
            // The window ends at i, so it starts 31 characters earlier: at i = 31 a run beginning
            // at 0 gives position 0.
            next = {key, i + 1 - kDigestLength};
            index_->prefetch(key);
            ++queued;
        }
    }
    // Inserts the last min(queued, 16) windows still in the ring, in queue order: with queued = 20
    // that is slots 4 to 15, then 0 to 3.
    for (std::size_t k = queued > kAhead ? queued - kAhead : 0; k < queued; ++k)
        index_->insert(pending[k % kAhead].key, pending[k % kAhead].position, text);
}

bool SigText::contains(std::string_view digest) const
{
    return contains(digest, DigestIndex::keyOf(digest));
}

bool SigText::contains(std::string_view digest, const std::optional<DigestIndex::Key>& key) const
{
    // The index answers only queries with a key; a null index is the empty text and holds nothing.
    if (covered_ && key)
        return index_ && index_->contains(*key, digest, text().data());
    // Any query without a key, and every query once the text has lost its index, searches the text
    // itself.
    return text().find(digest) != std::string::npos;
}

void SignatureLists::reloadSafe(std::string_view appFolder)
{
    const std::string file = std::string(appFolder) + "\\safe.sig";
    platform::OwnFileRead read = platform::readOwnFile(file, kMaxSafeListBytes);
    // Cleared first, so only the latest read's refusal is kept.
    safeRefused.reset();
    switch (read.status) {
    case platform::OwnReadStatus::Read:
        // Lower-cased before indexing, so its hex is in the form the index covers.
        safeSigs.assign(platform::lowerCase(read.content));
        break;
    case platform::OwnReadStatus::Missing:
        safeSigs.assign(std::string{});
        break;
    case platform::OwnReadStatus::Refused:
    case platform::OwnReadStatus::Unreadable:
        // safeSigs is left as it was, so the previous safe list stays in force.
        safeRefused = SafeListRefusal{file, std::move(read.reason)};
        break;
    }
}

void SignatureLists::load(std::string clean, std::string threat, std::string_view appFolder)
{
    cleanSigs.assign(std::move(clean));
    threatSigs.assign(std::move(threat));
    // The texts come from the caller, so the file digests they match are unknown here and are
    // dropped.
    cleanFile.reset();
    threatFile.reset();
    reloadSafe(appFolder);
}

Verdict sigverdict(const SignatureLists& lists, std::string_view digest)
{
    // An empty or all-space digest gets Skip: find_first_not_of on an empty view also returns
    // npos.
    if (digest.find_first_not_of(' ') == std::string_view::npos)
        return Verdict::Skip;
    // The key is worked out once and reused for all three lists.
    const auto key = DigestIndex::keyOf(digest);
    if (lists.cleanSigs.contains(digest, key))
        return Verdict::Clean;
    if (lists.safeSigs.contains(digest, key))
        return Verdict::Safe;
    if (lists.threatSigs.contains(digest, key))
        return Verdict::Threat;
    return Verdict::Unknown;
}

}  // namespace engine
