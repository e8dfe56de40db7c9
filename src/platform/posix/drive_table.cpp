// The drive table, the Windows and application folders.

#include "platform/files.h"

#include "platform/posix/folder_cache.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

// drivesMutex guards processDrives only; a published table is const, so a caller holding a
// shared_ptr from drives() keeps reading the same table after a later replacement.
std::mutex drivesMutex;
std::shared_ptr<const DriveTable> processDrives;

// An unset variable and one set to the empty string are both treated as absent.
const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

// A mount point as the mount table writes it, with blanks, tabs, new lines
// and backslashes as three octal digits after a backslash.
std::string unescapeMountField(std::string_view field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits, the first 0 to 3, is decoded, so the
        // value fits in one byte; the size test makes sure three characters follow. For example
        // "/media/u/My\040Disk" gives 0*64 + 4*8 + 0 = 32, a blank, and becomes "/media/u/My
        // Disk". Any other backslash is copied as it is.
        if (field[i] == '\\' && field.size() - i > 3 && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// The folders where the desktop mounts removable media, in mount order.
std::vector<fs::path> removableMounts()
{
    std::vector<fs::path> media;
    std::ifstream mounts("/proc/self/mounts");
    std::string device, field, rest;
    // Each line gives the device, then the mount point, and the rest of the line is read and
    // dropped; the loop ends at the first line that does not parse.
    while (mounts >> device >> field && std::getline(mounts, rest)) {
        const std::string mountPoint = unescapeMountField(field);
        // Only mount points under /media/ or /run/media/ count as removable, kept in the order of
        // the mount table's lines.
        if (mountPoint.starts_with("/media/") || mountPoint.starts_with("/run/media/"))
            media.push_back(fs::path(mountPoint).lexically_normal());
    }
    return media;
}

// Two tables agree on a letter when both map it to the same root with the same removable flag, or
// neither has it (two nullopt compare equal).
bool sameDrive(const DriveTable& a, const DriveTable& b, char letter)
{
    return a.root(letter) == b.root(letter) && a.isRemovable(letter) == b.isRemovable(letter);
}

// Drops the cached listings under each root that came, went or changed
// between two tables: what is mounted there may be another medium now.
// Called without the table's lock held, as the cache takes that lock itself.
void forgetChangedRoots(const DriveTable& before, const DriveTable& after)
{
    // A set, so a root found in both tables is forgotten once; roots are taken from both tables,
    // so the folders of the old and the new medium are both dropped.
    std::set<fs::path> roots;
    for (const DriveTable* table : {&before, &after}) {
        for (const auto& [letter, root] : table->drives()) {
            if (!sameDrive(before, after, letter))
                roots.insert(root);
        }
    }
    for (const fs::path& root : roots)
        FolderCache::instance().forgetUnder(root);
}

// Makes the table made from the current one (nullptr before the first
// use) the process-wide one; a null result leaves the table as it is.
void replaceDrives(const std::function<std::shared_ptr<const DriveTable>(const DriveTable* current)>& next)
{
    // before keeps the old table alive after the lock is released, so it can still be compared
    // with the new one.
    std::shared_ptr<const DriveTable> before, after;
    {
        std::lock_guard lock(drivesMutex);
        after = next(processDrives.get());
        if (!after)
            return;
        before = std::exchange(processDrives, after);
    }
    // On the first install there is no earlier table to compare with, and nothing is forgotten.
    if (before)
        forgetChangedRoots(*before, *after);
}

}  // namespace

// Entries are separated by ';' and read "X=root" or "X:=root", with the letter upper-cased:
// "c:=/home/u/c;D=/mnt/cd" gives C as /home/u/c and D as /mnt/cd. An entry with no '=', with '='
// first, with a letter outside A to Z, with an empty root, or with anything other than ":" before
// '=' is skipped. A later entry for a letter overwrites an earlier one.
DriveTable DriveTable::parse(std::string_view text)
{
    DriveTable table;
    while (!text.empty()) {
        std::size_t end = text.find(';');
        std::string_view part = text.substr(0, end);
        // The last part has no ';' and empties text, which ends the loop; an empty part from ";;"
        // fails the '=' test and is skipped.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::size_t eq = part.find('=');
        if (eq == std::string_view::npos || eq < 1)
            continue;
        char letter = asciiUpper(part[0]);
        std::string_view root = part.substr(eq + 1);
        if (letter < 'A' || letter > 'Z' || root.empty() || (eq > 1 && part.substr(1, eq - 1) != ":"))
            continue;
        table.set(letter, fs::path(root));
    }
    return table;
}

DriveTable DriveTable::fromEnvironment()
{
    return fromEnvironment(nullptr);
}

// A non-empty NORVANE_DRIVES decides the whole table, and parse marks no letter removable.
// Otherwise Z is "/", and C is drive_c of WINEPREFIX, or of $HOME/.wine when WINEPREFIX is unset,
// as long as that folder exists; failing that C is also "/".
DriveTable DriveTable::fromEnvironment(const DriveTable* previous)
{
    if (const char* text = environment("NORVANE_DRIVES"))
        return parse(text);

    DriveTable table;
    table.set('Z', "/");
    fs::path prefix;
    if (const char* wine = environment("WINEPREFIX"))
        prefix = wine;
    else if (const char* home = environment("HOME"))
        prefix = fs::path(home) / ".wine";
    std::error_code ec;
    // ec takes any error, so a prefix that cannot be inspected counts as missing and C falls back
    // to "/".
    if (!prefix.empty() && fs::is_directory(prefix / "drive_c", ec))
        table.set('C', prefix / "drive_c");
    else
        table.set('C', "/");

    // Removable media mounted by the desktop, in mount order. A medium that
    // had a letter before keeps it; the others take the free letters from D:.
    const std::vector<fs::path> media = removableMounts();
    std::vector<fs::path> lettered;
    // previous only keeps letters stable across refreshes: if an earlier table had E as
    // /media/u/stick and that stick is still mounted, it gets E again even while D is free.
    if (previous) {
        for (const fs::path& medium : media) {
            for (const auto& [letter, root] : previous->drives()) {
                // Only D to Y are given to media, so C and Z set above stay as they are; the
                // free-letter test stops two media from claiming one letter.
                if (letter >= 'D' && letter < 'Z' && root == medium.lexically_normal() && !table.root(letter)) {
                    table.set(letter, medium);
                    lettered.push_back(medium);
                    break;
                }
            }
        }
    }
    // The other media take the lowest free letters from D; once Y is taken, the media left over
    // get no letter.
    char next = 'D';
    for (const fs::path& medium : media) {
        if (std::find(lettered.begin(), lettered.end(), medium) != lettered.end())
            continue;
        while (next < 'Z' && table.root(next))
            ++next;
        if (next >= 'Z')
            break;
        table.set(next, medium);
    }
    // Each letter whose root equals a mounted medium is marked removable; both sides were
    // normalized, so equal spellings compare equal.
    for (const auto& [letter, root] : table.drives()) {
        if (std::find(media.begin(), media.end(), root) != media.end())
            table.setRemovable(letter);
    }
    return table;
}

void DriveTable::set(char letter, fs::path root)
{
    // Roots are kept normalized so the component comparisons elsewhere line up, and keys are
    // upper-case, so 'c' and 'C' name one drive.
    drives_[asciiUpper(letter)] = std::move(root).lexically_normal();
}

void DriveTable::setRemovable(char letter)
{
    removable_.insert(asciiUpper(letter));
}

bool DriveTable::isRemovable(char letter) const
{
    return removable_.count(asciiUpper(letter)) != 0;
}

// Compares component by component: the root /media/u/cd holds /media/u/cd/x but not
// /media/u/cdrom. An empty component accepts a root written with a trailing separator.
bool DriveTable::onRemovableMedium(const fs::path& posix) const
{
    for (char letter : removable_) {
        auto it = drives_.find(letter);
        if (it == drives_.end())
            continue;
        const fs::path& root = it->second;
        auto mismatch = std::mismatch(root.begin(), root.end(), posix.begin(), posix.end());
        if (mismatch.first == root.end() || mismatch.first->empty())
            return true;
    }
    return false;
}

std::optional<fs::path> DriveTable::root(char letter) const
{
    auto it = drives_.find(asciiUpper(letter));
    if (it == drives_.end())
        return std::nullopt;
    return it->second;
}

// The drive whose root is the longest component prefix of the normalized absolute path wins. With
// C as /home/u/.wine/drive_c and Z as /, /home/u/.wine/drive_c/x/y.txt goes to C and becomes
// "C:\x\y.txt". Between equal depths the first drive in drives_ order stays, since the test is
// strict. A relative path is first made absolute against the current folder.
std::string DriveTable::toWindowsPath(const fs::path& posix) const
{
    fs::path absolute = posix.is_absolute() ? posix : fs::absolute(posix);
    absolute = absolute.lexically_normal();
    const std::pair<const char, fs::path>* best = nullptr;
    std::size_t bestDepth = 0;
    for (const auto& drive : drives_) {
        auto mismatch = std::mismatch(drive.second.begin(), drive.second.end(), absolute.begin(), absolute.end());
        if (mismatch.first != drive.second.end() && !mismatch.first->empty())
            continue;
        std::size_t depth = static_cast<std::size_t>(std::distance(drive.second.begin(), drive.second.end()));
        if (!best || depth > bestDepth) {
            best = &drive;
            bestDepth = depth;
        }
    }
    // No drive holds it: the POSIX path with "\\" separators.
    std::string result = best ? std::string{best->first, ':'} : std::string{};
    // With no drive the components after the root are joined with backslashes, so /x/y becomes
    // "\x\y".
    const fs::path relative = best ? absolute.lexically_relative(best->second) : absolute.relative_path();
    for (const auto& part : relative) {
        if (part.empty() || part == ".")
            continue;
        result += '\\';
        result += windowsNameOf(part.native());
    }
    // A path equal to a drive root gives only "X:", so a backslash is added to make "X:\"; an
    // empty result, the POSIX root with no drive, becomes "\".
    if (result.empty() || (best && result.size() == 2))
        result += '\\';
    return result;
}

// The first call builds the table from the environment under the lock, so it is built once even
// when threads race.
std::shared_ptr<const DriveTable> drives()
{
    std::lock_guard lock(drivesMutex);
    if (!processDrives)
        processDrives = std::make_shared<const DriveTable>(DriveTable::fromEnvironment());
    return processDrives;
}

// Does nothing while NORVANE_DRIVES is set, as that table does not follow mounts; otherwise it
// rebuilds from the current table so mounted media keep their letters.
void refreshDrives()
{
    if (environment("NORVANE_DRIVES"))
        return;
    replaceDrives([](const DriveTable* current) {
        return std::make_shared<const DriveTable>(DriveTable::fromEnvironment(current));
    });
}

// The lambda captures table by reference; that holds because replaceDrives calls it before
// returning.
void setDrives(DriveTable table)
{
    replaceDrives([&table](const DriveTable*) { return std::make_shared<const DriveTable>(std::move(table)); });
}

// Starts from the environment's table when none exists yet. A letter with no root, or one already
// removable, gives nullptr, so the table stays and no listing is dropped. Otherwise sameDrive now
// differs for the letter, and the cached listings under its root are forgotten.
void markRemovable(char letter)
{
    replaceDrives([letter](const DriveTable* current) -> std::shared_ptr<const DriveTable> {
        DriveTable marked = current ? *current : DriveTable::fromEnvironment();
        if (!marked.root(letter) || marked.isRemovable(letter))
            return nullptr;
        marked.setRemovable(letter);
        return std::make_shared<const DriveTable>(std::move(marked));
    });
}

// NORVANE_WINDIR, when set and non-empty, overrides the default folder.
std::string windowsFolder()
{
    if (const char* folder = environment("NORVANE_WINDIR"))
        return folder;
    return "C:\\WINDOWS";
}

std::string toWindowsPath(const fs::path& posix)
{
    return drives()->toWindowsPath(posix);
}

}  // namespace platform
