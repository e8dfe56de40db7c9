// The application folder of a process, and each user's own one made from a
// system-wide installation.

#include "platform/user_application_folder.h"

#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/posix/descriptors.h"
#include "platform/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The list and the record are a few lines each; more is no list of ours.
constexpr std::size_t kMaxListBytes = 1 << 20;

// One line of the delivered list: parseList sets link for a "link " line and leaves it false for a
// "copy " line.
struct DeliveredFile {
    bool link = false;  // a program linked into the user's folder, else data copied there
    std::string name;   // relative to both folders, "/" between its parts
};

// What the record says about one delivered file: the digest of the bytes
// last brought in ("-" when the user's file was never one of ours), and the
// size and time of the installed file then, which spare reading it again
// while the installation has not changed.
struct Delivery {
    std::string digest;
    long long size = -1;
    long long modified = -1;

    // Compared member by member so seedApplicationFolder can tell whether the record changed and
    // needs to be written again.
    bool operator==(const Delivery&) const = default;
};

// Pairs the path with the generic system message for an errno value, the form each write step here
// returns.
WriteFailure failure(const fs::path& target, int error)
{
    return {target.string(), std::generic_category().message(error)};
}

// A name that stays inside its folder: relative, no empty, "." or ".." part.
bool staysInside(std::string_view name)
{
    // Examples: "a/b" passes; "/a" fails on its leading slash, "a//b" on its empty part and
    // "a/../b" on "..". A NUL is refused as well, since the name is later passed on as a C string.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    while (!name.empty()) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return false;
        name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
    }
    return true;
}

// Only lines starting "copy " or "link " get a name; any other line leaves it empty, staysInside
// rejects it, and the line is dropped. A last line without a newline is still read.
std::vector<DeliveredFile> parseList(std::string_view text)
{
    std::vector<DeliveredFile> files;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        DeliveredFile file;
        if (line.starts_with("copy "))
            file.name = line.substr(5);
        else if (line.starts_with("link "))
            file = {true, std::string(line.substr(5))};
        if (staysInside(file.name))
            files.push_back(std::move(file));
    }
    return files;
}

std::map<std::string, Delivery> parseRecord(std::string_view text)
{
    std::map<std::string, Delivery> record;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        char digest[33] = {};
        long long size = 0;
        long long modified = 0;
        int nameAt = 0;
        // Each line is "digest size modified name". The space before %n skips the blanks, so
        // nameAt is where the name starts. Example: "ab12 10 20 dir/f" gives record["dir/f"] =
        // {"ab12", 10, 20}. A line without three fields is dropped, and a later line for the same
        // name overwrites an earlier one.
        if (std::sscanf(line.c_str(), "%32s %lld %lld %n", digest, &size, &modified, &nameAt) == 3 && nameAt > 0)
            record[line.substr(static_cast<std::size_t>(nameAt))] = {digest, size, modified};
    }
    return record;
}

// Writes the same line form parseRecord reads, one line per name in map order.
std::string recordText(const std::map<std::string, Delivery>& record)
{
    std::string text;
    for (const auto& [name, delivery] : record)
        text += delivery.digest + ' ' + std::to_string(delivery.size) + ' ' + std::to_string(delivery.modified) + ' '
            + name + '\n';
    return text;
}

long long modifiedNanoseconds(const struct stat& st)
{
    // Seconds and nanoseconds joined into one count; e.g. 2 s and 5 ns give 2000000005.
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// The MD5 of a regular file as lower-case hex; a link in the file's place
// is followed only when links say so. Nullopt when it cannot be read.
std::optional<std::string> fileDigest(const fs::path& path, FinalLink links)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO in the file's place; the S_ISREG check
    // below then refuses it.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == FinalLink::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    Md5 md5;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[1 << 16];
    // Reads to end of file. EINTR retries the read, and any other error clears ok and ends the
    // loop.
    for (ssize_t got = 0; ok && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        ok = got > 0;
        if (ok)
            md5.update(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // finish runs on every path; the digest is used only when both the reads and the hasher report
    // success.
    const Md5Digest digest = md5.finish();
    if (!ok || !md5.ok())
        return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

// Copies into a sibling that createSibling makes with mode 0600, flushes it with fsync, then
// renames it over to. So to holds either its old bytes or all the new ones. On any error the
// sibling is unlinked and the first error is returned.
std::optional<WriteFailure> copyOver(const fs::path& from, const fs::path& to)
{
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return failure(from, errno);
    fs::path fresh;
    Descriptor out(createSibling(to, 0600, fresh));
    if (out.get() < 0)
        return failure(to, errno);
    int error = 0;
    char buffer[1 << 16];
    for (ssize_t got = 0; error == 0 && (got = ::read(in.get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0)
            error = errno == EINTR ? 0 : errno;
        else if (!writeAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(got))))
            error = errno != 0 ? errno : EIO;
    }
    if (error == 0 && ::fsync(out.get()) != 0)
        error = errno;
    // A failure at close is reported too, unless an earlier error is already kept; errno 0 becomes
    // EIO.
    if (!out.close() && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0 && ::rename(fresh.c_str(), to.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(fresh.c_str());
        return failure(to, error);
    }
    return std::nullopt;
}

std::optional<WriteFailure> linkOver(const fs::path& target, const fs::path& link)
{
    // Makes the link under a hidden name carrying the process id, then renames it over link, so an
    // existing link is replaced in one step. The unlink first clears a name left by an earlier run
    // with the same id, since symlink refuses an existing name.
    const fs::path fresh =
        link.parent_path() / ("." + link.filename().string() + "." + std::to_string(::getpid()) + ".link");
    ::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), link.c_str()) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        return failure(link, error);
    }
    return std::nullopt;
}

std::optional<WriteFailure> writeOver(const fs::path& target, std::string_view content)
{
    if (const int error = replaceWhole(target, content, 0600))
        return failure(target, error);
    return std::nullopt;
}

// The folder itself, made for its owner alone when missing; it must not be
// a link nor anybody else's, nor writable by others.
std::optional<WriteFailure> ownFolder(const fs::path& folder)
{
    // EEXIST is accepted so an existing folder goes on to the checks below; its mode is not
    // changed.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return failure(folder, errno);
    struct stat st {};
    // lstat, not stat, so a link to a folder fails S_ISDIR and is reported as ENOTDIR.
    if (::lstat(folder.c_str(), &st) != 0)
        return failure(folder, errno);
    if (!S_ISDIR(st.st_mode))
        return failure(folder, ENOTDIR);
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return WriteFailure{folder.string(), "it is not a folder of this user's own"};
    return std::nullopt;
}

// The folders between user and a delivered file, made when missing; a link
// or a file in their place stops the file from being written.
std::optional<WriteFailure> foldersFor(const fs::path& user, const std::string& name)
{
    fs::path folder = user;
    // Example: for "a/b/c.txt" the parent is "a/b", so user/a and then user/a/b are made and
    // checked; a name with no folder part checks nothing.
    const fs::path parent = fs::path(name).parent_path();
    for (const fs::path& part : parent) {
        folder /= part;
        if (auto failed = ownFolder(folder))
            return failed;
    }
    return std::nullopt;
}

struct ProcessFolder {
    fs::path folder;
    std::optional<WriteFailure> failure;
};

const ProcessFolder& processFolder()
{
    // Worked out once, on the first call, and shared by applicationFolder and
    // applicationFolderFailure for the rest of the process.
    static const ProcessFolder folder = [] {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        // When the exe link cannot be read, the current folder is used as the program folder.
        const fs::path programs = ec ? fs::current_path(ec) : exe.parent_path();
        // Without a delivered list beside the program, the program folder is used unchanged; an
        // error from exists counts as no list.
        if (!fs::exists(programs / kDeliveredList, ec))
            return ProcessFolder{programs, std::nullopt};
        const auto user = userApplicationFolder();
        if (!user)
            return ProcessFolder{programs, WriteFailure{"$XDG_DATA_HOME/norvane", "there is no home folder"}};
        // If seeding fails, the program folder is still used and the failure is kept for
        // applicationFolderFailure.
        if (auto failed = seedApplicationFolder(programs, *user))
            return ProcessFolder{programs, std::move(failed)};
        return ProcessFolder{*user, std::nullopt};
    }();
    return folder;
}

}  // namespace

std::optional<fs::path> userApplicationFolder()
{
    // Only absolute values count. An empty or relative XDG_DATA_HOME falls through to HOME, and
    // nullopt comes back when neither is absolute.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "norvane";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return fs::path(home) / ".local" / "share" / "norvane";
    return std::nullopt;
}

std::optional<WriteFailure> seedApplicationFolder(const fs::path& installed, const fs::path& user)
{
    const RegularFileRead list = readRegularFile(installed / kDeliveredList, kMaxListBytes);
    if (list.failure)
        return WriteFailure{(installed / kDeliveredList).string(), std::string(describeReadFailure(*list.failure))};
    std::error_code ec;
    // Errors here are ignored; ownFolder below reports a folder that still cannot be made or is
    // not this user's.
    fs::create_directories(user.parent_path(), ec);
    if (auto failed = ownFolder(user))
        return failed;

    const fs::path recordPath = user / kDeliveredRecord;
    // A missing or unreadable record, or a link in its place, counts as empty, so every file
    // already present is treated as unknown.
    const RegularFileRead recordRead = readRegularFile(recordPath, kMaxListBytes, FinalLink::Refuse);
    const std::map<std::string, Delivery> before = parseRecord(recordRead.failure ? "" : recordRead.bytes);
    std::map<std::string, Delivery> record = before;

    for (const DeliveredFile& file : parseList(list.bytes)) {
        const fs::path source = installed / file.name;
        const fs::path target = user / file.name;
        struct stat delivered {};
        // stat follows links, so an installed file reached through a link is still delivered.
        if (::stat(source.c_str(), &delivered) != 0)
            continue;  // listed but not installed: nothing to bring
        if (auto failed = foldersFor(user, file.name))
            return failed;
        struct stat present {};
        const bool missing = ::lstat(target.c_str(), &present) != 0 && errno == ENOENT;
        if (file.link) {
            std::error_code linkError;
            const bool ours = !missing && S_ISLNK(present.st_mode) && fs::read_symlink(target, linkError) == source;
            // A link is made when nothing is there, or replaced when it is a link that does not
            // read back as source; a regular file or folder in its place is left alone.
            if (missing || (S_ISLNK(present.st_mode) && !ours)) {
                if (auto failed = linkOver(source, target))
                    return failed;
            }
            continue;
        }

        auto known = record.find(file.name);
        const Delivery stamp{"", static_cast<long long>(delivered.st_size), modifiedNanoseconds(delivered)};
        const bool sameDelivery =
            known != record.end() && known->second.size == stamp.size && known->second.modified == stamp.modified;
        if (sameDelivery && !missing)
            continue;
        const auto newDigest = fileDigest(source, FinalLink::Follow);
        if (!newDigest)
            return WriteFailure{source.string(), "it cannot be read"};
        Delivery brought{*newDigest, stamp.size, stamp.modified};
        if (missing) {
            if (auto failed = copyOver(source, target))
                return failed;
        } else if (known == record.end() || known->second.digest != *newDigest) {
            const auto current = S_ISREG(present.st_mode) ? fileDigest(target, FinalLink::Refuse) : std::nullopt;
            // untouched means the user's file is still byte for byte what was delivered last, so
            // it may be replaced. A "-" digest never equals a hex digest, so a file that was never
            // delivered is not replaced here.
            const bool untouched = current && known != record.end() && *current == known->second.digest;
            // When the user's file already holds the new bytes, nothing is copied and brought
            // keeps the new digest.
            if (untouched) {
                if (auto failed = copyOver(source, target))
                    return failed;
            } else if (!current || *current != *newDigest) {
                // Changed since it was delivered: the user's file stays, and
                // counts as changed against later deliveries too.
                brought.digest = known == record.end() ? "-" : known->second.digest;
            }
        }
        // Entries are only added or overwritten, so names dropped from the list keep their old
        // lines.
        record[file.name] = brought;
    }
    // The record is rewritten only when some entry changed, so a run with nothing new writes
    // nothing.
    if (record != before)
        return writeOver(recordPath, recordText(record));
    return std::nullopt;
}

std::optional<WriteFailure> applicationFolderFailure()
{
    // A set, non-empty override folder means no failure is reported and processFolder is never
    // worked out.
    if (const char* folder = std::getenv("NORVANE_APP_DIR"); folder && *folder)
        return std::nullopt;
    return processFolder().failure;
}

std::string applicationFolder()
{
    // Both branches go through toWindowsPath, so callers always get a Windows path.
    if (const char* folder = std::getenv("NORVANE_APP_DIR"); folder && *folder)
        return toWindowsPath(folder);
    return toWindowsPath(processFolder().folder);
}

}  // namespace platform
