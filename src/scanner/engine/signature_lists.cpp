#include "scanner/engine/signature_lists.h"

#include "platform/files.h"
#include "platform/text.h"

#include <vector>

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
    return static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
}

}  // namespace

SigText SigText::indexed(DigestIndex index, TextSource source)
{
    SigText list;
    list.index_ = std::move(index);
    list.pending_ = std::make_shared<PendingText>();
    list.pending_->source = std::move(source);
    return list;
}

const std::string& SigText::text() const
{
    static const std::string kNoText;
    if (!pending_)
        return text_ ? *text_ : kNoText;
    PendingText& pending = *pending_;
    std::call_once(pending.fetched, [&pending] { pending.text = std::make_shared<std::string>(pending.source()); });
    return *pending.text;
}

std::shared_ptr<const std::string> SigText::sharedText() const
{
    if (!pending_)
        return text_ ? text_ : std::make_shared<const std::string>();
    text();
    return pending_->text;
}

void SigText::assign(std::string text)
{
    text_ = std::make_shared<std::string>(std::move(text));
    pending_.reset();
    index_.clear();
    covered_ = true;
    indexFrom(0);
}

void SigText::append(std::string_view piece)
{
    if (pending_ || !text_ || text_.use_count() > 1) {
        text_ = std::make_shared<std::string>(text());
        pending_.reset();
    }
    std::size_t oldSize = text_->size();
    text_->append(piece);
    std::size_t start = oldSize;
    while (start > 0 && oldSize - start < kDigestLength - 1 && isLowerHex((*text_)[start - 1]))
        --start;
    indexFrom(start);
}

void SigText::clear()
{
    text_.reset();
    pending_.reset();
    index_.clear();
    covered_ = true;
}

// Indexes every 32-character window of lower-case hex that starts at or
// after start; a run of hex is taken to begin at start.
void SigText::indexFrom(std::size_t start)
{
    if (!covered_ || !text_)
        return;
    const char* text = text_->data();
    const std::size_t size = text_->size();
    std::vector<DigestIndex::Key> keys;
    keys.reserve((size - start) / (kDigestLength + 1) + 1);
    for (std::size_t i = start; i < size;) {
        while (i < size && !isLowerHex(text[i]))
            ++i;
        DigestIndex::Key key{0, 0};
        std::size_t run = 0;
        for (; i < size && isLowerHex(text[i]); ++i, ++run) {
            key[0] = (key[0] << 4) | (key[1] >> 60);
            key[1] = (key[1] << 4) | nibble(text[i]);
            if (run + 1 < kDigestLength)
                continue;
            keys.push_back(key);
            if (index_.size() + keys.size() > kMaxIndexedWindows) {
                index_.clear();
                covered_ = false;
                return;
            }
        }
    }
    index_.insertAll(keys);
}

bool SigText::contains(std::string_view digest) const
{
    return contains(digest, DigestIndex::keyOf(digest));
}

bool SigText::contains(std::string_view digest, const std::optional<DigestIndex::Key>& key) const
{
    if (covered_ && key)
        return index_.contains(*key);
    return text().find(digest) != std::string::npos;
}

void SignatureLists::reloadSafe(std::string_view appFolder)
{
    std::string text = platform::readWholeFile(std::string(appFolder) + "\\safe.sig").value_or(std::string{});
    safeSigs.assign(platform::lowerCase(text));
}

void SignatureLists::load(std::string clean, std::string threat, std::string_view appFolder)
{
    cleanSigs.assign(std::move(clean));
    threatSigs.assign(std::move(threat));
    reloadSafe(appFolder);
}

Verdict sigverdict(const SignatureLists& lists, std::string_view digest)
{
    if (digest.find_first_not_of(' ') == std::string_view::npos)
        return Verdict::Skip;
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
