#pragma once
// The three digest lists and the local verdict of a digest.
//
// A digest is in a list when its text occurs anywhere in the list's text,
// compared case-sensitively: the lists have no record structure. Every
// scanned file asks for a verdict, so each text carries an index of the
// 32-character lower-case hex windows it contains; queries of any other
// shape fall back to a plain search of the text.

#include "platform/crypto.h"
#include "scanner/engine/digest_index.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One list text and its index, kept in step.
class SigText {
public:
    SigText() = default;
    explicit SigText(std::string text) { assign(std::move(text)); }
    // A text with the index built for it before (a list answered from its
    // cache); nullopt when the index does not fit the text.
    static std::optional<SigText> indexed(std::vector<std::uint64_t> table, std::string text);

    const std::string& text() const;
    // The text without a copy, for a reader that outlives this object's
    // next change.
    std::shared_ptr<const std::string> sharedText() const;
    bool empty() const { return !text_ || text_->empty(); }
    // The index of every digest-shaped window, without a copy, for a reader
    // that outlives this object's next change; nullptr when the text is too
    // large to index and is searched instead, or is empty.
    std::shared_ptr<const DigestIndex> sharedIndex() const { return covered_ ? index_ : nullptr; }

    void assign(std::string text);
    // Appends a piece (an update) and indexes what it adds, including the
    // digests that straddle the old end.
    void append(std::string_view piece);
    void clear();

    // True when digest occurs in the text as a contiguous substring.
    bool contains(std::string_view digest) const;
    // The same with the digest's index key worked out by the caller, who
    // asks several lists about one digest.
    bool contains(std::string_view digest, const std::optional<DigestIndex::Key>& key) const;

private:
    void indexFrom(std::size_t start);

    // Shared with sharedText() readers, so never changed in place while
    // anyone else holds it; nullptr (as after a move) is the empty text.
    std::shared_ptr<std::string> text_;
    // Shared the same way; nullptr is the index of the empty text.
    std::shared_ptr<DigestIndex> index_;
    bool covered_ = true;  // false: the text is searched instead
};

// True when a non-empty digest occurs in the text; an empty text contains nothing.
inline bool sigcontains(const SigText& list, std::string_view digest)
{
    return !digest.empty() && list.contains(digest);
}

enum class Verdict { Skip, Clean, Safe, Threat, Unknown };

// "safe.sig" grows by one line of 32-character digests each time files are
// marked safe: 64 MB holds two million digests, far more files than anyone
// marks safe by hand, and is still read and searched in a moment.
inline constexpr std::size_t kMaxSafeListBytes = std::size_t{64} << 20;

// Why "safe.sig" was not read, as the user is told.
struct SafeListRefusal {
    std::string file;    // its Windows path
    std::string reason;  // "it is a pipe", "it is larger than 64 MB"

    // "C:\app\safe.sig was not read: it is a pipe."
    std::string text() const { return file + " was not read: " + reason + "."; }
};

// The process-wide list texts.
struct SignatureLists {
    SigText cleanSigs;   // "data.sig", as read
    SigText threatSigs;  // "data2.sig", as read
    SigText safeSigs;    // "safe.sig", lower-cased
    // Set when "safe.sig" was last refused: it was no plain file, was larger
    // than kMaxSafeListBytes, or could not be read. safeSigs then stays as
    // it was.
    std::optional<SafeListRefusal> safeRefused;
    // The SHA-256 digests of the enciphered "data.sig" and "data2.sig" that
    // the clean and threat texts were read from or last written to; none
    // when unknown. An update that finds a file still holding those bytes
    // enciphers only the text it appends.
    std::optional<platform::Sha256Digest> cleanFile;
    std::optional<platform::Sha256Digest> threatFile;

    // Reads "safe.sig" from the application folder again; a missing file
    // leaves the list empty.
    void reloadSafe(std::string_view appFolder);
    // Takes the plain texts of the clean and threat lists and reads the
    // safe list.
    void load(std::string clean, std::string threat, std::string_view appFolder);
};

// The local verdict of a lower-case digest: the clean list wins over the
// safe list, and both win over the threat list.
Verdict sigverdict(const SignatureLists& lists, std::string_view digest);

}  // namespace engine
