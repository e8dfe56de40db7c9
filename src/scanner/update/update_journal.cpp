/*
 * Writes, reads and applies the update journal. journalText and parseJournal are exact inverses,
 * and anything parseJournal does not recognise is rejected. reconcileJournal runs before the saved
 * numbers are read. It hashes each list file the journal names and takes the journal's number only
 * for lists whose file matches. Then it rewrites liveupdate3.txt if needed, and only after that
 * removes the journal.
 */
#include "scanner/update/update_journal.h"

#include "platform/files.h"
#include "platform/own_file.h"
#include "platform/write_failure.h"

namespace update {

namespace {

constexpr std::size_t kMaxJournalBytes = 4 * 1024;
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string hexText(const platform::Sha256Digest& digest)
{
    std::string text;
    for (std::uint8_t byte : digest) {
        // Two lowercase hex digits per byte, high nibble first. A byte of 0xA3 gives "a3".
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 15];
    }
    return text;
}

std::optional<platform::Sha256Digest> digestOfHex(std::string_view text)
{
    platform::Sha256Digest digest{};
    if (text.size() != digest.size() * 2)
        return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // Only lowercase digits are found, so hex with uppercase letters is rejected, as is any
        // length other than twice the digest size.
        const std::size_t high = kHexDigits.find(text[2 * i]);
        const std::size_t low = kHexDigits.find(text[2 * i + 1]);
        if (high == std::string_view::npos || low == std::string_view::npos)
            return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

// The digest of a file's bytes, read a block at a time; nullopt when it
// cannot be read.
std::optional<platform::Sha256Digest> fileDigest(const std::string& file)
{
    platform::ReadOnlyFile opened(file);
    if (!opened.isOpen())
        return std::nullopt;
    platform::Sha256 digest;
    // The file is hashed 1 MiB at a time, so a list file is never held whole in memory. read
    // returns 0 at the end and a negative value on failure.
    std::string buffer(1 << 20, '\0');
    for (std::int64_t n; (n = opened.read(buffer.data(), buffer.size())) != 0;) {
        if (n < 0)
            return std::nullopt;
        digest.update(buffer.data(), static_cast<std::size_t>(n));
    }
    return digest.finish();
}

}  // namespace

std::string journalText(const UpdateJournal& journal)
{
    std::string text = savedListText(journal.numbers);
    for (const JournalList& list : journal.lists)
        text += list.fileName + " " + hexText(list.digest) + std::string(kLineBreak);
    return text;
}

std::optional<UpdateJournal> parseJournal(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(kLineBreak);
        // Every line, including the last, must end with CR LF; text without a final break is
        // rejected.
        if (end == std::string_view::npos)
            return std::nullopt;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + kLineBreak.size());
    }
    // The journal has one numbers line and at most one line per list file. Empty text yields no
    // lines and is rejected.
    if (lines.empty() || lines.size() > 3)
        return std::nullopt;
    UpdateJournal journal;
    journal.numbers = parseSavedList(lines[0]);
    // The line must be exactly what savedListText writes, so "014|7" or "14|7 " is refused even
    // though the numbers parse.
    if (savedListText(journal.numbers) != std::string(lines[0]) + std::string(kLineBreak))
        return std::nullopt;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t space = lines[i].find(' ');
        const std::string_view name = lines[i].substr(0, space);
        // The name runs up to the first space, and the digest is everything after it, so a second
        // space makes the hex invalid.
        if (space == std::string_view::npos || (name != "data.sig" && name != "data2.sig"))
            return std::nullopt;
        auto digest = digestOfHex(lines[i].substr(space + 1));
        if (!digest)
            return std::nullopt;
        journal.lists.push_back({std::string(name), *digest});
    }
    return journal;
}

JournalOutcome reconcileJournal(const std::string& appFolder)
{
    const std::string journalFile = appFolder + "\\" + std::string(kJournalFile);
    const platform::OwnFileRead read = platform::readOwnFile(journalFile, kMaxJournalBytes);
    // No journal means the last update finished or never started. The check goes on with nothing
    // to report.
    if (read.status == platform::OwnReadStatus::Missing)
        return {};
    if (read.status != platform::OwnReadStatus::Read)
        return {journalFile + " was not read: " + read.reason + ".", false};
    const std::optional<UpdateJournal> journal = parseJournal(read.content);
    if (!journal) {
        // This program writes its journal whole or not at all: this one
        // tells nothing, and would stop every check.
        const bool removed = platform::DeleteFileA(journalFile);
        // goOn follows the deletion, so a journal that cannot be removed stops the check.
        return JournalOutcome{journalFile + " was no journal of this program"
                                  + (removed ? "; it was removed." : " and could not be removed."),
                              removed};
    }

    const std::string savedFile = appFolder + "\\liveupdate3.txt";
    const platform::OwnFileRead savedRead = platform::readOwnFile(savedFile, kMaxSavedListBytes);
    // A missing saved list is not an error here. Its numbers come from parseSavedList, and it is
    // written below.
    if (savedRead.status == platform::OwnReadStatus::Refused || savedRead.status == platform::OwnReadStatus::Unreadable)
        return {savedFile + " was not read: " + savedRead.reason + ".", false};
    const PieceNumbers saved = parseSavedList(savedRead.content);
    // A list whose file holds the bytes the journal names was put in place:
    // its number is the journal's; any other kept its old file and number.
    PieceNumbers reconciled = saved;
    for (const JournalList& list : journal->lists) {
        // A file that cannot be read gives nullopt, which never equals the digest, so that list
        // keeps its saved number. With saved 14|7, journal 15|8 and only data.sig matching, the
        // result is 15|7.
        if (fileDigest(appFolder + "\\" + list.fileName) != list.digest)
            continue;
        if (list.fileName == "data.sig")
            reconciled.clean = journal->numbers.clean;
        else
            reconciled.threat = journal->numbers.threat;
    }
    // The file is written only when a number changed or it was missing. Because the journal is
    // deleted afterwards, a kill in between just repeats the same reconciliation next time.
    if ((reconciled != saved || savedRead.status == platform::OwnReadStatus::Missing)
        && platform::writeFileReplacing(savedFile, savedListText(reconciled)) != platform::ReplaceResult::Written)
        return {platform::WriteFailure{savedFile, platform::lastFileErrorText()}.text(), false};
    if (!platform::DeleteFileA(journalFile))
        return {journalFile + " could not be removed.", false};
    return {};
}

}  // namespace update
