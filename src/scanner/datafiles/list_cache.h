#pragma once
// The cache of the built list indexes, in the user's cache folder.
//
// Deciphering the large lists with triple DES and indexing them is most of
// the scanner's start. An entry keeps one list's index and its plain text,
// sealed with AES-256-GCM under a key derived from the list password (a
// fresh salt each entry), and bound to the SHA-256 digest of the exact
// enciphered bytes of the list file it was built from: an entry answers
// only for a list file that holds those very bytes, so a list changed in
// any way (even back to an old size and time) is never answered from it.
// A fitting entry gives the index and the text at once (the index needs
// the text to confirm each digest it finds). An entry that is missing, damaged, cut short, sealed under
// another password or built from other bytes is ignored; the caller builds
// the list the slow way and stores a new entry in the background.

#include "platform/crypto.h"
#include "scanner/engine/signature_lists.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace datafiles {

class ListCache {
public:
    // folder: a Windows path; the entries of every list file share it, each
    // named after its list file's path. Entries are read and written only
    // while the folder is this user's own (platform/own_folder.h), never
    // through a link, and each is written whole under a new name that then
    // takes the old one's place.
    explicit ListCache(std::string folder);
    // The cache in the user's cache folder; nullptr when there is none.
    static std::unique_ptr<ListCache> forUser();
    // Waits for the entries still being written; entries still kept are
    // dropped.
    ~ListCache();
    ListCache(const ListCache&) = delete;
    ListCache& operator=(const ListCache&) = delete;

    // The list whose enciphered file bytes have the digest enciphered, from
    // the entry of listFile (a Windows path); nullopt when no entry fits.
    std::optional<engine::SigText> load(std::string_view listFile, const platform::Sha256Digest& enciphered) const;
    // Writes the entry of listFile for a list built from the enciphered
    // bytes with the digest given, in the background; entries are written
    // one at a time, each through a new file that then takes the old one's
    // place. A list too large to index is not stored.
    void store(std::string_view listFile, const platform::Sha256Digest& enciphered, const engine::SigText& list);
    // From now on store() only keeps its entries, until releaseWrites():
    // a short run sealing and writing an entry would take the processor
    // from the work it was started for.
    void holdWrites();
    // Starts writing the kept entries, and stops keeping new ones.
    void releaseWrites();
    // Waits until the entries being written are written.
    void wait();

    // The entry file of a list file.
    std::string entryPath(std::string_view listFile) const;

private:
    struct Entry {
        std::string name;  // in the folder
        platform::Sha256Digest enciphered;
        std::shared_ptr<const engine::DigestIndex> index;
        std::shared_ptr<const std::string> text;
    };
    // Starts writing an entry; writersGuard_ is held.
    void startWriter(Entry entry);
    // The name of a list file's entry in the folder.
    std::string entryName(std::string_view listFile) const;

    std::string folder_;
    std::mutex writing_;  // held while one entry is written
    std::mutex writersGuard_;
    std::vector<std::thread> writers_;
    bool holding_ = false;
    std::vector<Entry> held_;
};

}  // namespace datafiles
