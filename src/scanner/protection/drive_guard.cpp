/*
 * On a device-change notice the guard finds the first USB removable drive missing from the set
 * recorded by ListUsbDrives, cleans its root, then checks its autorun.inf, with currentDrive_ held
 * as a busy mark meanwhile. Cleaning takes desktop.ini, worm-named folders and worm programs, then
 * resets the attributes of each root file that opens and judges it by extension, digest or
 * shortcut target. Each file goes through removeJudged, which deletes listed digests and
 * quarantines the rest; handleDriveThreat adds the counter, history record and pop-up around it.
 * Any failure or anything left behind becomes a message to the view.
 */
#include "scanner/protection/drive_guard.h"

#include "platform/files.h"
#include "platform/folder_tree.h"
#include "platform/scanned_files.h"
#include "platform/text.h"
#include "scanner/engine/file_identity.h"
#include "scanner/protection/shortcut_target.h"
#include "scanner/response/history.h"
#include "scanner/response/quarantine.h"
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_store.h"
#include "scanner/startup/scanner_state.h"

#include <algorithm>
#include <array>
#include <vector>

namespace protection {

namespace {

// A real "autorun.inf" is a few lines; a larger one is read this far.
constexpr std::size_t kMaxAutorunBytes = std::size_t{1} << 20;

// Compared against lower-cased folder names, so each entry must be lower case.
constexpr std::array kWormFolders = {std::string_view("recycler"), std::string_view(".trashes"),
                                     std::string_view("system")};
// Each is joined to the root and removed by that exact name, whatever its digest.
constexpr std::array kWormPrograms = {std::string_view("Recycler.exe"), std::string_view("System.exe"),
                                      std::string_view("Purger.exe")};
// Root files whose lower-cased extension is listed here are digested and looked up; other files,
// shortcuts aside, only have their attributes reset.
constexpr std::array kHashedExtensions = {"ini", "exe", "com", "vbs", "js",  "dll",
                                          "bat", "inf", "reg", "pif", "cmd", "db"};
// Root files of these kinds are threats whatever their content.
constexpr std::array kAlwaysThreats = {"vbs", "pif", "ini", "db"};

// An exact, case-sensitive comparison of each C string with text, so callers pass lower-cased
// extensions.
template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<const char*, N>& list)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::string rootOf(char drive)
{
    return std::string{drive, ':', '\\'};
}

// Files a worm's folder may hold and still go whole: programs, scripts,
// shortcuts, setup information, and the "desktop.ini" that dresses a
// folder up as a recycle bin. Anything else may be the user's.
constexpr std::array kProgramExtensions = {"exe", "com", "dll", "scr", "pif", "bat", "cmd", "vbs", "vbe",
                                           "js",  "jse", "wsf", "lnk", "inf", "sys", "cpl", "ocx"};

// The digest is taken through the same opening that the later removal uses, and lower-cased so
// that every caller and the pop-up get one spelling.
std::string guardDigestOf(const platform::ScannedFile& file)
{
    platform::ReadOnlyFile bytes = file.openForReading();
    return platform::lowerCase(engine::GetFileMD5HashCode(bytes));
}

std::string sentence(std::string_view note)
{
    // Requires a non-empty note, because front() is read; callers check first. "could not be
    // deleted: x" becomes "Could not be deleted: x.".
    return std::string(1, platform::asciiUpper(note.front())) + std::string(note.substr(1)) + ".";
}

std::string extensionOf(const std::string& lowerName)
{
    const std::size_t dot = lowerName.rfind('.');
    return dot == std::string::npos ? std::string() : lowerName.substr(dot + 1);
}

bool isProgramFile(std::string_view name)
{
    const std::string lower = platform::lowerCase(name);
    return lower == "desktop.ini" || isOneOf(extensionOf(lower), kProgramExtensions);
}

// The line with each form of each key replaced by the drive's root, so
// that "open = run.exe" reads "x:\run.exe".
std::string withRootForKeys(std::string line, const std::string& root)
{
    for (std::string_view key : {"open", "load", "icon"}) {
        const std::string k(key);
        // Longer spacing forms are tried first, so "open = " is replaced whole before "open="
        // could match inside it. The search resumes past the inserted root, so the root is never
        // searched again. On drive E, "icon=x.ico" reads "e:\x.ico".
        for (const std::string& form : {k + " = ", k + "= ", k + " =", k + "="}) {
            for (std::size_t at = line.find(form); at != std::string::npos; at = line.find(form, at + root.size()))
                line.replace(at, form.size(), root);
        }
    }
    return line;
}

// Only a path on the drive itself is looked at: a line that holds no key
// form ("c:\\download\\x.exe" holds "load") must not name a file elsewhere.
// ".." stops at the drive's root, as on Windows.
bool staysOnDrive(std::string_view path, const std::string& root)
{
    return platform::startsWithIgnoringCase(path, root);
}

// The lines of an "autorun.inf" opened without following a link.
std::vector<std::string> autorunLines(const platform::ScannedFile& autorun)
{
    platform::ReadOnlyFile file = autorun.openForReading();
    std::vector<std::string> lines;
    // A file that cannot be opened yields no lines, so its drive gets no autorun check.
    if (!file.isOpen())
        return lines;
    std::string text(
        std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(file.openedSize(), 0)), kMaxAutorunBytes),
        '\0');
    const std::int64_t n = file.readAt(0, text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        // CRLF counts as one break, so "a\r\nb" gives two lines and "a\n\nb" gives an empty middle
        // one. At the end of the text the compare fails and start passes size, so there is no
        // trailing empty line.
        start = end + ((text.compare(end, 2, "\r\n") == 0) ? 2 : 1);
    }
    return lines;
}

}  // namespace

DriveGuard::DriveGuard(const startup::ScannerState& state, DriveThreatView& view, DeviceQuery query)
    : state_(state), view_(view), query_(std::move(query))
{
}

void DriveGuard::deviceChanged()
{
    // Returns while protection is off, while a drive is being handled, and before ListUsbDrives
    // has run.
    if (!state_.protectionOn || !currentDrive_.empty() || !drivesRecorded_)
        return;
    // One new drive is handled per notice. Since knownDrives_ is not extended here, a new drive
    // that stays plugged in is found and cleaned again on every later notice.
    FindNewUsbDrive();
    if (currentDrive_.empty())
        return;
    const char drive = currentDrive_.front();
    CleanRemovableRoot(drive);
    checkAutorun(drive);
    currentDrive_.clear();
}

std::string DriveGuard::usbDrives() const
{
    std::string letters;
    // The drive strings are roots, each ended by NUL, with an empty string after the last one; the
    // loop stops at that empty string.
    const std::string strings = platform::GetLogicalDriveStrings();
    for (std::size_t at = 0; at < strings.size() && strings[at] != '\0';) {
        const std::size_t end = strings.find('\0', at);
        const std::string root = strings.substr(at, end - at);
        const platform::DeviceInfo info = query_(root);
        if (info.valid && info.busType == platform::BusTypeUsb && info.removableMedia) {
            letters += root.front();
            // The drive is marked even when this runs for ListUsbDrives, so recorded drives are
            // marked as well.
            platform::markRemovable(root.front());
        }
        at = end + 1;
    }
    return letters;
}

void DriveGuard::ListUsbDrives()
{
    knownDrives_ = usbDrives();
    drivesRecorded_ = true;
}

void DriveGuard::FindNewUsbDrive()
{
    // The first unrecorded drive in drive-string order wins; when none is new, currentDrive_ stays
    // empty.
    for (char letter : usbDrives()) {
        if (knownDrives_.find(letter) == std::string::npos) {
            currentDrive_ = std::string(1, letter);
            return;
        }
    }
}

void DriveGuard::CleanRemovableRoot(char drive)
{
    const std::string root = rootOf(drive);
    removeNamedFile(root + "desktop.ini");

    // First pass: folders only. The root is listed again for files after the worm programs are
    // gone, so those programs are not met a second time.
    for (const platform::FolderEntry& entry : platform::listFolder(root, "*")) {
        if (!entry.isDirectory)
            continue;
        const std::string lower = platform::lowerCase(entry.name);
        if (std::find(kWormFolders.begin(), kWormFolders.end(), lower) != kWormFolders.end())
            removeWormFolder(root + entry.name, entry.isLink);
    }

    for (std::string_view program : kWormPrograms)
        removeNamedFile(root + std::string(program));

    for (const platform::FolderEntry& entry : platform::listFolder(root, "*")) {
        if (entry.isDirectory)
            continue;
        const std::string path = root + entry.name;
        const std::string ext = extensionOf(platform::lowerCase(entry.name));
        // Links are no files of the stick: what they point to is left alone.
        const platform::ScannedFile file(path);
        if (!file.isOpen())
            continue;
        // Every root file that opens has its attributes reset to normal, threat or not, which
        // clears hidden and system marks.
        file.setAttributes(platform::FILE_ATTRIBUTE_NORMAL);
        if (isOneOf(ext, kHashedExtensions)) {
            const std::string digest = guardDigestOf(file);
            const bool listed = isListedThreat(digest);
            // A listed digest makes a threat of any hashed extension; an always-threat extension
            // is a threat even when unlisted, and then it is quarantined. An unlisted "x.vbs" is
            // quarantined; an unlisted "x.exe" stays.
            if (listed || isOneOf(ext, kAlwaysThreats))
                handleDriveThreat(file, path, digest, listed);
        } else if (ext == "lnk") {
            platform::ReadOnlyFile bytes = file.openForReading();
            // A shortcut that starts a worm's launcher goes by its content,
            // like the programs that always go: quarantined, recorded and told.
            if (startsLauncher(readShortcutFile(bytes).localBasePath)) {
                // Here the digest decides only between deletion and quarantine; the shortcut goes
                // either way.
                const std::string digest = guardDigestOf(file);
                handleDriveThreat(file, path, digest, isListedThreat(digest));
            }
        }
    }

    // Written to the current user's Explorer settings after every cleaning; a failed write is
    // ignored and reported nowhere.
    static_cast<void>(shell::RegSetString(platform::HKEY_CURRENT_USER,
                                          "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                                          "showSuperHidden", "1"));
}

void DriveGuard::checkAutorun(char drive)
{
    const platform::ScannedFile autorun(std::string{drive, ':', '\\'} + "autorun.inf");
    // Lower-cased because the lines are, so the inserted root and the prefix test agree.
    const std::string root = platform::lowerCase(rootOf(drive));
    for (const std::string& line : autorunLines(autorun)) {
        const std::string lower = platform::lowerCase(line);
        const std::string trimmed(platform::trimSpaces(lower));
        if (trimmed.find("open") == std::string::npos && trimmed.find("load") == std::string::npos
            && trimmed.find("icon") == std::string::npos)
            continue;
        const std::string path = withRootForKeys(lower, root);
        if (!staysOnDrive(path, root))
            continue;
        // A name that leads through a link names no file of the stick.
        const platform::ScannedFile file(path);
        if (!file.isOpen())
            continue;
        const std::string digest = guardDigestOf(file);
        // Only listed digests act here, and those files are deleted; any other file that
        // autorun.inf names stays.
        if (isListedThreat(digest))
            handleDriveThreat(file, path, digest, true);
    }
}

bool DriveGuard::isListedThreat(const std::string& digest) const
{
    // An empty digest never counts, and a digest on the safe list overrides the threat list.
    return !digest.empty() && engine::sigcontains(state_.lists.threatSigs, digest)
        && !engine::sigcontains(state_.lists.safeSigs, digest);
}

void DriveGuard::removeNamedFile(const std::string& path)
{
    const platform::ScannedFile file(path);
    if (!file.isOpen())
        return;
    file.setAttributes(platform::FILE_ATTRIBUTE_NORMAL);
    std::vector<platform::WriteFailure> failures;
    const std::string note = removeJudged(file, path, isListedThreat(guardDigestOf(file)), failures);
    if (note.empty() && failures.empty())
        return;
    std::string text = path + " was found on a removable drive:";
    for (const platform::WriteFailure& failure : failures)
        text += "\n" + failure.text();
    if (!note.empty())
        text += "\n" + sentence(note);
    view_.tellFailures(text);
}

void DriveGuard::removeWormFolder(const std::string& path, bool isLink)
{
    // A link in the folder's place goes as a link.
    const platform::TreeSurvey survey = isLink ? platform::TreeSurvey{platform::TreeContents::OnlyDeletable, {}}
                                               : platform::surveyFolderTree(path, isProgramFile);
    std::string why;
    switch (survey.contents) {
    case platform::TreeContents::OnlyDeletable:
        if (!isLink)
            platform::SetFileAttributesA(path, platform::FILE_ATTRIBUTE_NORMAL);
        // Deletion is tried only when the survey found nothing but programs; a partial deletion
        // still ends in a message.
        if (platform::DeleteFolderTree(path, isProgramFile))
            return;
        why = "it could not be deleted whole; what is left of it stays";
        break;
    case platform::TreeContents::HoldsOther:
        why = "it holds " + survey.at + ", which is no program, so it was left as it is";
        break;
    case platform::TreeContents::Unreadable:
        why = survey.at + " could not be looked through, so it was left as it is";
        break;
    }
    view_.tellFailures("The folder " + path + " on a removable drive has the name of a worm's folder, but " + why
                       + ".");
}

std::string DriveGuard::removeJudged(const platform::ScannedFile& file, const std::string& path, bool listed,
                                     std::vector<platform::WriteFailure>& failures)
{
    if (listed) {
        // Listed threats are deleted, whatever the policy.
        if (beforeRemoval)
            beforeRemoval();
        file.setAttributes(platform::FILE_ATTRIBUTE_ARCHIVE);
        switch (file.remove()) {
        case platform::RemoveResult::Removed:
        // Gone counts as success, because the file is no longer there.
        case platform::RemoveResult::Gone:
            return {};
        case platform::RemoveResult::Replaced:
            return "not deleted: another file took its place while it was handled and was left alone";
        case platform::RemoveResult::Failed:
            break;
        }
        return "could not be deleted: the file is still in place";
    }
    // Removed by its name alone, it may be the user's: kept where it can be restored.
    response::QuarantineStore store(platform::applicationFolder());
    store.beforeRemoval = beforeRemoval;
    // Paths here are always built from a root such as E:\, so a backslash is always present.
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    platform::WriteFailure failure;
    switch (store.QuarantineFile(name, file, path, true, &failure)) {
    case response::QuarantineResult::Quarantined:
        return {};
    case response::QuarantineResult::ThreatNotRemoved:
        return "quarantined, but the file could not be removed: it is still in place";
    case response::QuarantineResult::ThreatReplaced:
        return "quarantined, but another file took its place while it was copied and was left alone";
    case response::QuarantineResult::PathRefused:
        // A refused path goes only into the note; copy and index failures are also added to the
        // write failures.
        return "not quarantined: " + failure.reason + ", so nothing was done";
    case response::QuarantineResult::CopyFailed:
        failures.push_back(failure);
        return "quarantine failed (the copy could not be made): the file was left in place";
    case response::QuarantineResult::IndexFailed:
        failures.push_back(failure);
        return "quarantine failed (the index could not be written): the file was left in place";
    }
    return {};
}

void DriveGuard::handleDriveThreat(const platform::ScannedFile& file, const std::string& path,
                                   const std::string& digest, bool listed)
{
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    std::vector<platform::WriteFailure> failures;
    // A failed write leaves the counter as it was.
    if (auto failure = shell::storeSetting(shell::Setting::Threats,
                                           std::to_string(shell::readSettingNumber(shell::Setting::Threats) + 1)))
        failures.push_back(*failure);

    const std::string note = removeJudged(file, path, listed, failures);
    // The record follows the removal so that it can say when the file stayed.
    if (!response::AppendHistory(name, path, note))
        failures.push_back({response::historyFile(), platform::lastFileErrorText()});
    // The pop-up opens whatever happened to the file; the message below only adds what went wrong.
    view_.showThreatPopup(name, digest, path);
    if (failures.empty() && note.empty())
        return;
    std::string text = "The threat " + path + " was found on a removable drive"
        + (failures.empty() ? std::string(":") : ", but not everything could be saved:");
    for (const platform::WriteFailure& failure : failures)
        text += "\n" + failure.text();
    if (!note.empty())
        text += "\n" + sentence(note);
    view_.tellFailures(text);
}

}  // namespace protection
