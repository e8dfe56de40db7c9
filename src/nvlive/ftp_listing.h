#pragma once
// Directory entries of the FTP client and the parser of "LIST" output in
// its two common forms: the Unix one ("drwxr-xr-x 2 user group 4096 Jan 5
// 12:00 name") and the DOS one ("01-05-24 12:00PM <DIR> name").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nvlive {

struct ListingDate {
    int year = 0;  // 0: unknown
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    bool operator==(const ListingDate&) const = default;
};

// How the listing gave an entry's size: a number that fits FileSize; none,
// or a negative one (unknown); or a text that is no number or does not fit
// (unreadable).
enum class FileSizeState { Known, Unknown, Unreadable };

struct CFtpFile {
    std::string FilePath;  // the target of a symbolic link, else empty
    std::string Filename;
    std::int32_t FileSize = 0;  // 0 unless SizeState is Known
    FileSizeState SizeState = FileSizeState::Unknown;
    bool IsDirectory = false;
    ListingDate LastWriteTime;
    std::string Owner;
    std::string Group;
    std::string Permissions;
};

// Entries in listing order; Item is 1-based as the collection's users count.
class CFtpFiles {
public:
    void Add(CFtpFile file) { files_.push_back(std::move(file)); }
    const CFtpFile& Item(std::size_t index) const { return files_.at(index - 1); }
    std::size_t Count() const { return files_.size(); }
    void Remove(std::size_t index) { files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(index - 1)); }
    auto begin() const { return files_.begin(); }
    auto end() const { return files_.end(); }

private:
    std::vector<CFtpFile> files_;
};

// Lines are split at CR LF (a bare LF too); "total" lines, empty lines and
// the entries "." and ".." are dropped. currentYear dates a Unix entry that
// shows a time of day instead of a year.
CFtpFiles parseListing(std::string_view text, int currentYear);

}  // namespace nvlive
