// The removable-drive guard on a temporary folder standing in for a stick's
// root: which drives it cleans, what the cleaning removes and keeps, and
// the names an "autorun.inf" gives.

#include "scanner/protection/drive_guard.h"

#include "platform/dates.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "scanner/response/history.h"
#include "scanner/response/quarantine.h"
#include "scanner/shell/settings.h"
#include "scanner/startup/scanner_state.h"
#include "support/deep_tree.h"
#include "support/digest_text.h"
#include "support/file_contents.h"
#include "support/scoped_environment.h"
#include "support/shortcut_bytes.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace fs = std::filesystem;
using testing_support::contentOf;

namespace {

// The threat list holds this content's digest, so a file holding it is deleted as a listed
// program.
constexpr const char* kWorm = "worm bytes";
// Its digest is on both the threat list and the safe list; kept.exe holds it and stays, so the
// safe list wins.
constexpr const char* kMarkedSafe = "listed, but marked safe";

std::string digestOf(std::string_view content)
{
    return testing_support::hexDigest(content);
}

// The name, digest and path of one pop-up; the defaulted == lets whole vectors of them be
// compared.
struct Announced {
    std::string name, digest, path;
    bool operator==(const Announced&) const = default;
};

class RecordingThreatView : public protection::DriveThreatView {
public:
    // onPopup runs inside the pop-up call, standing for events handled while the pop-up is open.
    void showThreatPopup(const std::string& name, const std::string& digest, const std::string& path) override
    {
        popups.push_back({name, digest, path});
        if (onPopup)
            onPopup();
    }
    void tellFailures(std::string_view text) override { failures.emplace_back(text); }

    std::vector<Announced> popups;
    std::vector<std::string> failures;
    std::function<void()> onPopup;
};

// Each test gets its own folders: "app" is the application folder through the environment and
// "stick" is the root of E:. The drive table is replaced for the test's span.
class DriveGuardTest : public ::testing::Test {
protected:
    DriveGuardTest()
    {
        fs::create_directories(temp_.path() / "app");
        fs::create_directories(stick());
        // The threat list is one text with both digests between other words; tool.exe is still
        // deleted, so a digest is found inside such a text.
        state_.lists.threatSigs.assign("header " + digestOf(kWorm) + digestOf(kMarkedSafe) + " end");
        state_.lists.safeSigs.assign(digestOf(kMarkedSafe));
        mapDrives("");
    }
    // previous_ is read as a member, before the constructor body maps the test drives, so this
    // puts back the table that was in place before.
    ~DriveGuardTest() override { platform::setDrives(previous_); }

    // C: is the temporary folder; `sticks` are the letters that have a
    // folder "stick-X" there as their root.
    void mapDrives(const std::string& sticks)
    {
        // Entries are "X:=root" joined by ';'. C: is the temporary folder, E: the default stick
        // and Z: the file-system root.
        std::string table = "C:=" + temp_.path().string() + ";E:=" + stick().string() + ";Z:=/";
        for (char letter : sticks)
            table += std::string(";") + letter + ":=" + stick(letter).string();
        platform::setDrives(platform::DriveTable::parse(table));
    }
    fs::path stick(char letter = 'E') const
    {
        return letter == 'E' ? temp_.path() / "stick" : temp_.path() / (std::string("stick-") + letter);
    }
    fs::path put(const std::string& relative, std::string_view content = "user's bytes", char letter = 'E') const
    {
        const fs::path file = stick(letter) / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    // This reads through the E: mapping, so it also depends on the drive table sending E: to the
    // stick.
    std::uint32_t attributes(const std::string& name) const { return platform::GetFileAttributesA("E:\\" + name); }
    std::vector<response::TextRecord> history() const { return response::loadHistory(); }

    testing_support::TempFolder temp_;
    platform::DriveTable previous_ = *platform::drives();
    testing_support::TempRegistry registry_;
    // The guard's threatlog.sig and the qrnt quarantine folder sit under this folder, as the
    // record and quarantine tests show.
    testing_support::ScopedEnvironment appDir_{"NORVANE_APP_DIR", (temp_.path() / "app").string()};
    startup::ScannerState state_;
    RecordingThreatView view_;
};

// The device behind each root, as a test says.
class FakeDevices {
public:
    void set(char letter, platform::DeviceInfo info) { devices_[letter] = info; }
    // The lambda captures this, so a FakeDevices must outlive any guard given its query; every
    // test declares it first. A root is looked up by its first character, and a letter never set
    // gets a value-initialised DeviceInfo.
    protection::DeviceQuery query()
    {
        return [this](std::string_view root) {
            auto it = devices_.find(root.front());
            return it == devices_.end() ? platform::DeviceInfo{} : it->second;
        };
    }

private:
    std::map<char, platform::DeviceInfo> devices_;
};

// The fields are in the order the attached-drive table's comments show: the query succeeded, the
// bus is USB, and the media is removable.
constexpr platform::DeviceInfo kUsbStick{true, platform::BusTypeUsb, true};

}  // namespace

TEST_F(DriveGuardTest, TheRootIsCleanedOfWhatWormsPlant)
{
    put("photo.jpg");
    // Hidden and system attributes on a user's file are cleared while its bytes are kept.
    ASSERT_TRUE(platform::SetFileAttributesA("E:\\photo.jpg",
                                             platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_SYSTEM));
    // A .vbs file at the root goes whatever it holds.
    put("notes.vbs", "any content at all");
    put("tool.exe", kWorm);
    // Of these two programs, kept.exe is marked safe and plain.exe is on no list, and both stay.
    put("kept.exe", kMarkedSafe);
    put("plain.exe", "an unknown program");
    put("Desktop.ini", "[.ShellClassInfo]");
    // Being read-only does not keep a file that goes by its name: Desktop.ini and Recycler.exe
    // both go.
    ASSERT_TRUE(platform::SetFileAttributesA("E:\\Desktop.ini", platform::FILE_ATTRIBUTE_READONLY));
    put("RECYCLER/S-1-5-21/worm.exe", kWorm);
    put("RECYCLER/S-1-5-21/Desktop.ini", "[.ShellClassInfo]");
    // The 0555 folder cannot be written to, yet RECYCLER still goes whole, together with it.
    fs::permissions(stick() / "RECYCLER/S-1-5-21", fs::perms(0555));
    put(".Trashes/x.exe");
    // Folder names match in any letter case.
    put("sYsTeM/x.dll");
    put("System Volume Information/IndexerVolumeGuid", "kept");
    put("Recycler.exe", "anything");
    ASSERT_TRUE(platform::SetFileAttributesA("E:\\Recycler.exe", platform::FILE_ATTRIBUTE_READONLY));
    put("Purger.exe", "anything");
    // Only the root is examined, so the same kind of file one folder down stays.
    put("Holiday/deeper.vbs", "in a folder");
    // A shortcut that starts a system launcher goes, while one pointing at a folder on the stick
    // stays.
    const std::string launcher = testing_support::shortcutBytes("%windir%\\system32\\rundll32.exe worm.dll,Start");
    put("run.lnk", launcher);
    put("photos.lnk", testing_support::shortcutBytes("E:\\Photos\\Holiday"));

    protection::DriveGuard guard(state_, view_);
    guard.CleanRemovableRoot('E');

    EXPECT_EQ(attributes("photo.jpg"), platform::FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(contentOf(stick() / "photo.jpg"), "user's bytes");
    for (const char* gone : {"notes.vbs", "tool.exe", "Desktop.ini", "RECYCLER", ".Trashes", "sYsTeM", "Recycler.exe",
                             "Purger.exe", "run.lnk"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(stick() / gone))) << gone;
    for (const char* kept :
         {"kept.exe", "plain.exe", "System Volume Information/IndexerVolumeGuid", "Holiday/deeper.vbs", "photos.lnk"})
        EXPECT_TRUE(fs::exists(stick() / kept)) << kept;

    // Only the threats of the root files are counted, logged and announced.
    const std::vector<Announced> expected{{"notes.vbs", digestOf("any content at all"), "E:\\notes.vbs"},
                                          {"run.lnk", digestOf(launcher), "E:\\run.lnk"},
                                          {"tool.exe", digestOf(kWorm), "E:\\tool.exe"}};
    // The other removed names are announced nowhere; only these three appear in the pop-ups, the
    // counter and the history, each dated today.
    EXPECT_EQ(view_.popups, expected);
    EXPECT_EQ(shell::readSetting(shell::Setting::Threats), "3");
    const std::vector<response::TextRecord> records{{"notes.vbs", platform::todayShortDate(), "E:\\notes.vbs"},
                                                    {"run.lnk", platform::todayShortDate(), "E:\\run.lnk"},
                                                    {"tool.exe", platform::todayShortDate(), "E:\\tool.exe"}};
    EXPECT_EQ(history(), records);
    EXPECT_TRUE(view_.failures.empty());

    // The guard also sets showSuperHidden under this key to "1" as REG_SZ; comparing size keeps
    // the stored text exactly "1", with no byte after it.
    platform::HKEY key{};
    ASSERT_EQ(platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER,
                                      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                                      platform::KEY_READ, &key),
              0);
    std::uint32_t type = 0;
    char data[8] = {};
    std::uint32_t size = sizeof data;
    EXPECT_EQ(platform::RegQueryValueExA(key, "showSuperHidden", &type, data, &size), 0);
    platform::RegCloseKey(key);
    EXPECT_EQ(type, platform::REG_SZ);
    EXPECT_EQ(std::string(data, size), "1");
}

TEST_F(DriveGuardTest, LinksOnTheStickNeverReachWhatTheyPointTo)
{
    const fs::path victim = temp_.path() / "home";
    fs::create_directories(victim);
    std::ofstream(victim / "notes.vbs") << "the user's script";
    std::ofstream(victim / "report.doc") << "the user's report";
    // The target is read-only, so changing attributes through the link would show up as changed
    // permissions.
    fs::permissions(victim / "report.doc", fs::perms(0444));
    fs::create_symlink(victim / "notes.vbs", stick() / "notes.vbs");
    fs::create_symlink(victim / "report.doc", stick() / "report.doc");
    // A link named like a worm folder is removed as a link, and the folder it points to is kept.
    fs::create_directory_symlink(victim, stick() / "recycler");
    put("System/inner.exe");
    // A link inside a folder that is taken must not lead the removal into home.
    fs::create_directory_symlink(victim, stick() / "System/home");

    protection::DriveGuard guard(state_, view_);
    guard.CleanRemovableRoot('E');

    EXPECT_EQ(contentOf(victim / "notes.vbs"), "the user's script");
    EXPECT_EQ(contentOf(victim / "report.doc"), "the user's report");
    EXPECT_EQ(fs::status(victim / "report.doc").permissions(), fs::perms(0444));
    EXPECT_FALSE(fs::exists(fs::symlink_status(stick() / "recycler")));
    EXPECT_FALSE(fs::exists(stick() / "System"));
    // Links are never judged, so nothing is announced.
    EXPECT_TRUE(view_.popups.empty());
}

TEST_F(DriveGuardTest, AutorunNamesAListedProgramOnTheStick)
{
    struct Case {
        const char* line;
        bool deleted;
    };
    // Keys match in any case and with blanks around '='. open, icon and Load name a file;
    // shellexecute and shell\open\command do not.
    const Case cases[] = {
        {"open=run.exe", true},
        {"OPEN=run.exe", true},
        {"open = run.exe", true},
        {"open= run.exe", true},
        {"open =run.exe", true},
        {"shellexecute=run.exe", false},
        {"shell\\open\\command=run.exe", false},
        {"open=run.exe /autoplay", false},  // the arguments stay part of the name
        {"icon=run.exe", true},
        {"Load=run.exe", true},
        {"open=..\\..\\victim.exe", false},   // ".." stops at the stick's root
        {"c:\\download\\victim.exe", false},  // never a file outside the stick
        {"  open=run.exe", false},            // the blanks stay before the root
    };
    const fs::path outside = temp_.path() / "download" / "victim.exe";
    fs::create_directories(outside.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from an empty stick with a fresh run.exe, victim.exe and autorun.inf,
        // and uses a new guard.
        fs::remove_all(stick());
        put("run.exe", kWorm);
        std::ofstream(outside) << kWorm;
        put("autorun.inf", std::string("[autorun]\r\n") + c.line + "\r\n");
        view_.popups.clear();

        protection::DriveGuard guard(state_, view_);
        guard.checkAutorun('E');

        EXPECT_EQ(!fs::exists(stick() / "run.exe"), c.deleted);
        // The autorun file stays because its own digest is not listed.
        EXPECT_TRUE(fs::exists(stick() / "autorun.inf"));
        EXPECT_TRUE(fs::exists(outside));
        ASSERT_EQ(view_.popups.size(), c.deleted ? 1u : 0u);
        if (c.deleted) {
            // The path reported here has a lower-case drive letter, unlike the "E:\\" of the root
            // cleaning.
            EXPECT_EQ(view_.popups.front(), (Announced{"run.exe", digestOf(kWorm), "e:\\run.exe"}));
        }
    }
}

TEST_F(DriveGuardTest, AutorunItselfGoesOnlyWhenItsOwnDigestIsListed)
{
    // The whole file is the listed content, so its own digest is listed and it goes, with one
    // pop-up.
    put("autorun.inf", kWorm);
    put("empty/autorun.inf", "");
    protection::DriveGuard guard(state_, view_);
    guard.CleanRemovableRoot('E');
    EXPECT_FALSE(fs::exists(stick() / "autorun.inf"));
    EXPECT_EQ(view_.popups.size(), 1u);
    // A missing or empty file ends the check quietly.
    guard.checkAutorun('E');
    put("autorun.inf", "");
    guard.checkAutorun('E');
    EXPECT_EQ(view_.popups.size(), 1u);
}

TEST_F(DriveGuardTest, OnlyUsbSticksAttachedAfterTheStartAreCleaned)
{
    FakeDevices devices;
    // E is a stick before ListUsbDrives, so it is recorded as present at the start and its script
    // is never removed.
    devices.set('E', kUsbStick);
    put("present.vbs", "", 'E');
    protection::DriveGuard guard(state_, view_, devices.query());
    guard.ListUsbDrives();
    EXPECT_EQ(guard.knownDrives(), "E");

    struct Attached {
        char letter;
        platform::DeviceInfo info;
        bool cleaned;
    };
    // Only K has all three: a successful query, a USB bus and removable media.
    const Attached drives[] = {
        {'F', {true, platform::BusTypeUsb, false}, false},  // a USB disk with fixed media
        {'G', {true, platform::BusTypeNvme, true}, false},
        {'H', {false, platform::BusTypeUsb, true}, false},  // the query failed
        {'K', kUsbStick, true},
    };
    std::string letters;
    for (const Attached& drive : drives) {
        devices.set(drive.letter, drive.info);
        put("worm.vbs", "", drive.letter);
        letters += drive.letter;
    }
    // The sticks get their roots only now, after the start list was taken.
    mapDrives(letters);

    for (int notification = 0; notification < 2; ++notification) {
        SCOPED_TRACE(notification);
        // K's script is removed on both passes, two pop-ups in all, while E keeps its file.
        guard.deviceChanged();
        EXPECT_TRUE(fs::exists(stick('E') / "present.vbs"));
        for (const Attached& drive : drives)
            EXPECT_EQ(!fs::exists(stick(drive.letter) / "worm.vbs"), drive.cleaned) << drive.letter;
        // Once the call returns, no drive is named as being handled.
        EXPECT_EQ(guard.currentDrive(), "");
        // A stick that stays attached is examined again at every notification.
        put("worm.vbs", "", 'K');
    }
    EXPECT_EQ(view_.popups.size(), 2u);
}

TEST_F(DriveGuardTest, NothingHappensWhileProtectionIsOffOrADriveIsHandled)
{
    FakeDevices devices;
    protection::DriveGuard guard(state_, view_, devices.query());
    devices.set('K', kUsbStick);
    devices.set('L', kUsbStick);
    put("worm.vbs", "", 'K');
    put("worm.vbs", "", 'L');
    mapDrives("KL");

    // Before the drives present at the start are recorded, none is new.
    guard.deviceChanged();
    EXPECT_TRUE(fs::exists(stick('K') / "worm.vbs"));

    // The start list is taken while K and L are unmapped, so both count as new once they are
    // mapped again.
    mapDrives("");
    guard.ListUsbDrives();
    mapDrives("KL");
    // With protection off, the notification changes nothing.
    state_.protectionOn = false;
    guard.deviceChanged();
    EXPECT_TRUE(fs::exists(stick('K') / "worm.vbs"));
    EXPECT_TRUE(view_.popups.empty());

    // A notification that arrives while the pop-up lets events run is ignored.
    state_.protectionOn = true;
    std::string busyWith;
    // The nested call comes while K is handled, and currentDrive names K there.
    view_.onPopup = [&] {
        busyWith = guard.currentDrive();
        guard.deviceChanged();
    };
    guard.deviceChanged();
    EXPECT_EQ(busyWith, "K");
    EXPECT_FALSE(fs::exists(stick('K') / "worm.vbs"));
    // After this one notification only K was cleaned; L's script is still there, and one pop-up
    // was shown in all.
    EXPECT_TRUE(fs::exists(stick('L') / "worm.vbs"));
    EXPECT_EQ(view_.popups.size(), 1u);
}

TEST_F(DriveGuardTest, AThreatWhoseRecordCannotBeWrittenIsStillDeletedAndTold)
{
    put("notes.vbs", "script");
    // A folder under the log's name makes writing the record fail.
    fs::create_directories(temp_.path() / "app" / "threatlog.sig");

    protection::DriveGuard guard(state_, view_);
    guard.CleanRemovableRoot('E');

    EXPECT_FALSE(fs::exists(stick() / "notes.vbs"));
    EXPECT_EQ(view_.popups.size(), 1u);
    // The counter still rises, and the failure text names both the file and the log.
    EXPECT_EQ(shell::readSetting(shell::Setting::Threats), "1");
    ASSERT_EQ(view_.failures.size(), 1u);
    EXPECT_NE(view_.failures.front().find("E:\\notes.vbs"), std::string::npos);
    EXPECT_NE(view_.failures.front().find("threatlog.sig could not be written"), std::string::npos);
}

TEST_F(DriveGuardTest, AStickPutInAgainIsLookedAtAfreshThoughItsRootLooksUnchanged)
{
    FakeDevices devices;
    protection::DriveGuard guard(state_, view_, devices.query());
    // The start list is empty, so K is new when it appears.
    guard.ListUsbDrives();
    devices.set('K', kUsbStick);
    put("photo.jpg", "user's photo", 'K');
    mapDrives("K");
    guard.deviceChanged();
    // photo.jpg is no threat, so the first look announces nothing.
    EXPECT_TRUE(view_.popups.empty());

    // Put in again, the root has the same path, device, inode and time
    // (a FAT root has inode 1 and time 0), but a worm wrote to it meanwhile.
    const fs::file_time_type rootTime = fs::last_write_time(stick('K'));
    put("Worm.vbs", "script", 'K');
    fs::create_directories(stick('K') / "RECYCLER");
    put("RECYCLER/run.exe", kWorm, 'K');
    // Setting the time back after the writes leaves the root's time as it was at the first look.
    fs::last_write_time(stick('K'), rootTime);
    guard.deviceChanged();

    EXPECT_FALSE(fs::exists(stick('K') / "Worm.vbs"));
    EXPECT_FALSE(fs::exists(stick('K') / "RECYCLER"));
    // Only Worm.vbs is announced; RECYCLER goes without a pop-up.
    EXPECT_EQ(view_.popups.size(), 1u);
}

TEST_F(DriveGuardTest, AFileSwappedForAnotherAfterItWasJudgedIsLeftAlone)
{
    struct Case {
        const char* name;
        const char* content;
        const char* note;  // in the history record
    };
    const Case cases[] = {
        {"tool.exe", kWorm, "not deleted: another file took its place while it was handled and was left alone"},
        {"notes.vbs", "script", "quarantined, but another file took its place while it was copied and was left alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(stick());
        // The log is removed each round, so the history holds only this case's record.
        fs::remove(temp_.path() / "app" / "threatlog.sig");
        put(c.name, c.content);
        put("mine.txt", "the user's own bytes");
        view_.failures.clear();

        protection::DriveGuard guard(state_, view_);
        // Judged as a threat, the file is swapped with the user's file.
        guard.beforeRemoval = [&] {
            fs::rename(stick() / c.name, stick() / "judged");
            fs::rename(stick() / "mine.txt", stick() / c.name);
            fs::rename(stick() / "judged", stick() / "mine.txt");
        };
        guard.CleanRemovableRoot('E');

        // The user's bytes now sit under the judged name and stay; the judged content, now in
        // mine.txt, is not touched.
        EXPECT_EQ(contentOf(stick() / c.name), "the user's own bytes");
        EXPECT_EQ(contentOf(stick() / "mine.txt"), c.content);
        const std::vector<response::TextRecord> records{
            {c.name, platform::todayShortDate(), std::string("E:\\") + c.name, c.note}};
        EXPECT_EQ(history(), records);
        ASSERT_EQ(view_.failures.size(), 1u);
        EXPECT_NE(view_.failures.front().find("took its place"), std::string::npos);
    }
}

TEST_F(DriveGuardTest, ALinkIsNeverJudgedAsAFileOfTheStick)
{
    const fs::path elsewhere = temp_.path() / "home";
    fs::create_directories(elsewhere / "tools");
    std::ofstream(elsewhere / "tools" / "run.exe") << kWorm;
    std::ofstream(elsewhere / "autorun.inf") << "[autorun]\r\nopen=run.exe\r\n";
    auto cleanRoot = [](protection::DriveGuard& guard) { guard.CleanRemovableRoot('E'); };
    auto checkAutorun = [](protection::DriveGuard& guard) { guard.checkAutorun('E'); };
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::function<void(protection::DriveGuard&)> step;
    };
    const Case cases[] = {
        {"a root file", [&] { fs::create_symlink(elsewhere / "tools" / "run.exe", stick() / "run.exe"); }, cleanRoot},
        {"the file the autorun line names",
         [&] {
             fs::create_symlink(elsewhere / "tools" / "run.exe", stick() / "run.exe");
             put("autorun.inf", "[autorun]\r\nopen=run.exe\r\n");
         },
         checkAutorun},
        {"a folder on the autorun line's way",
         [&] {
             fs::create_directory_symlink(elsewhere / "tools", stick() / "tools");
             put("autorun.inf", "[autorun]\r\nopen=tools\\run.exe\r\n");
         },
         checkAutorun},
        {"the autorun file itself",
         [&] {
             put("run.exe", "a listed program the link's lines would name");
             fs::create_symlink(elsewhere / "autorun.inf", stick() / "autorun.inf");
         },
         checkAutorun},
    };
    // The run.exe a linked autorun file would name now holds listed content, so following that
    // link would delete it.
    state_.lists.threatSigs.append(digestOf("a listed program the link's lines would name"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(stick());
        fs::create_directories(stick());
        c.plant();

        protection::DriveGuard guard(state_, view_);
        c.step(guard);

        EXPECT_TRUE(view_.popups.empty());
        EXPECT_TRUE(view_.failures.empty());
        EXPECT_EQ(contentOf(elsewhere / "tools" / "run.exe"), kWorm);
        // Whatever run.exe or tools link was planted is still in place.
        EXPECT_TRUE(fs::exists(fs::symlink_status(stick() / "run.exe")) || fs::is_symlink(stick() / "tools"));
    }
    // Across all four cases nothing was counted or recorded.
    EXPECT_EQ(shell::readSetting(shell::Setting::Threats), "");
    EXPECT_TRUE(history().empty());
}

TEST_F(DriveGuardTest, AWormFolderAThousandLevelsDeepGoesWhole)
{
    fs::create_directories(stick() / "RECYCLER");
    // This builds a thousand nested levels under RECYCLER; removing it must finish without a
    // failure text.
    testing_support::DeepTree tree(stick() / "RECYCLER", 1000, 5, ".exe", kWorm);

    protection::DriveGuard guard(state_, view_);
    guard.CleanRemovableRoot('E');

    EXPECT_FALSE(fs::exists(stick() / "RECYCLER"));
    EXPECT_TRUE(view_.failures.empty());
}

TEST_F(DriveGuardTest, LauncherShortcutsGoInAnyLetterCase)
{
    // cmd.exe, rundll32.exe and shell32 as a DLL or an EXE match in any case, giving five pop-ups;
    // the folder shortcut stays.
    const std::pair<const char*, bool> targets[] = {
        {"C:\\WINDOWS\\system32\\CMD.EXE /c worm.vbs", true},
        {"C:\\WINDOWS\\system32\\RUNDLL32.exe worm.dll,Start", true},
        {"C:\\WINDOWS\\System32\\Shell32.DLL", true},
        {"SHELL32.EXE", true},
        {"C:\\WINDOWS\\system32\\cmd.exe /c worm.vbs", true},
        {"E:\\Photos\\Holiday", false},
    };
    int n = 0;
    // The shortcuts are named link0.lnk to link5.lnk in table order, so n is reset to find them
    // again.
    for (const auto& [target, launcher] : targets)
        put("link" + std::to_string(n++) + ".lnk", testing_support::shortcutBytes(target));

    protection::DriveGuard guard(state_, view_);
    guard.CleanRemovableRoot('E');

    n = 0;
    for (const auto& [target, launcher] : targets)
        EXPECT_EQ(!fs::exists(stick() / ("link" + std::to_string(n++) + ".lnk")), launcher) << target;
    EXPECT_EQ(view_.popups.size(), 5u);
}

TEST_F(DriveGuardTest, WhatGoesByItsNameAloneCanBeRestoredFromTheQuarantine)
{
    put("contacts.db", "the user's contacts");
    put("settings.ini", "[user]\r\nname=me\r\n");
    put("notes.vbs", "the user's script");
    // Read-only, yet it is quarantined and restored with its bytes.
    fs::permissions(stick() / "notes.vbs", fs::perms(0444));
    put("desktop.ini", "[.ShellClassInfo]");
    put("System.exe", "the user's own program");
    put("tool.exe", kWorm);
    const std::string launcher = testing_support::shortcutBytes("C:\\WINDOWS\\system32\\cmd.exe /c start.vbs");
    put("start.lnk", launcher);

    protection::DriveGuard guard(state_, view_);
    guard.CleanRemovableRoot('E');

    // The listed program is deleted; the others wait in the quarantine.
    response::QuarantineStore store(platform::applicationFolder());
    std::map<std::string, std::string> quarantined;
    for (const response::QuarantineRecord& record : store.load())
        quarantined[record.path] = contentOf(temp_.path() / "app" / "qrnt" / record.copyName);
    const std::map<std::string, std::string> expected{
        {"E:\\contacts.db", "the user's contacts"},   {"E:\\settings.ini", "[user]\r\nname=me\r\n"},
        {"E:\\notes.vbs", "the user's script"},       {"E:\\desktop.ini", "[.ShellClassInfo]"},
        {"E:\\System.exe", "the user's own program"}, {"E:\\start.lnk", launcher},
    };
    EXPECT_EQ(quarantined, expected);
    // None of the seven files stays on the stick.
    EXPECT_TRUE(fs::is_empty(stick()));
    EXPECT_EQ(view_.popups.size(), 5u) << "contacts.db, notes.vbs, settings.ini, start.lnk and tool.exe are announced";
    EXPECT_TRUE(view_.failures.empty());

    const response::StoreActionResult restored = store.restore(store.load());
    EXPECT_EQ(restored.done, expected.size());
    // path.substr(3) drops "E:\\", so "E:\\contacts.db" becomes "contacts.db" under the stick.
    for (const auto& [path, content] : expected)
        EXPECT_EQ(contentOf(stick() / path.substr(3)), content) << path;
    // tool.exe was deleted, not quarantined, so the restore does not bring it back.
    EXPECT_FALSE(fs::exists(stick() / "tool.exe"));
}

TEST_F(DriveGuardTest, AWormFolderHoldingTheUsersFilesIsLeftAndTold)
{
    // A worm folder name with a user's file inside a subfolder is left whole, its worm included.
    put("System/Letters/cv.doc", "the user's letter");
    put("System/run.exe", kWorm);
    put(".Trashes/501/photo.jpg", "a photo the user threw away");
    put("Recycler/S-1-5-21/worm.exe", kWorm);
    put("Recycler/S-1-5-21/desktop.ini", "[.ShellClassInfo]");

    protection::DriveGuard guard(state_, view_);
    guard.CleanRemovableRoot('E');

    EXPECT_EQ(contentOf(stick() / "System/Letters/cv.doc"), "the user's letter");
    EXPECT_EQ(contentOf(stick() / "System/run.exe"), kWorm) << "nothing of a folder that is left is taken";
    EXPECT_EQ(contentOf(stick() / ".Trashes/501/photo.jpg"), "a photo the user threw away");
    // Recycler holds only a worm and a desktop.ini, so it goes whole.
    EXPECT_FALSE(fs::exists(stick() / "Recycler"));
    // There is one failure text per folder left, naming the user file that kept it; .Trashes comes
    // before System.
    ASSERT_EQ(view_.failures.size(), 2u);
    EXPECT_NE(view_.failures[0].find("E:\\.Trashes\\501\\photo.jpg"), std::string::npos) << view_.failures[0];
    EXPECT_NE(view_.failures[1].find("E:\\System\\Letters\\cv.doc"), std::string::npos) << view_.failures[1];
    EXPECT_TRUE(view_.popups.empty());
}
