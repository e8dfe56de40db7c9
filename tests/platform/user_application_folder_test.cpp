// Each user's application folder made from a system-wide installation: the
// first start copies the delivered data and links the programs; a newer
// delivery replaces only what the user has not changed; the installed
// folder is only read, and nothing planted in the user's folder is written
// through.

#include "platform/user_application_folder.h"

#include "support/file_contents.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::seedApplicationFolder;
using testing_support::contentOf;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

// What a folder holds: each file's bytes and time, each link's target.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    // lstat does not follow links, and the mode and the nanosecond modification time are recorded,
    // so a rewrite with the same bytes still changes the snapshot. Folders show up only through
    // what they hold.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = contentOf(entry.path()) + " @" + std::to_string(st.st_mtim.tv_sec) + "."
                + std::to_string(st.st_mtim.tv_nsec) + " mode " + std::to_string(st.st_mode);
    }
    return files;
}

// The installation lives at opt/norvane and the user's folder at home/norvane, both in one
// temporary folder. delivered.lst names each delivered file as either a "link" (a program) or a
// "copy" (data).
class UserApplicationFolder : public ::testing::Test {
protected:
    // installed_ and user_ are declared after temp_, so its path is ready when they are built.
    UserApplicationFolder() : installed_(temp_.path() / "opt" / "norvane"), user_(temp_.path() / "home" / "norvane")
    {
        deliver("delivered.lst",
                "link norvaneantimalware.exe\nlink norvaneserv.exe\ncopy data.sig\ncopy data2.sig\n"
                "copy lang/english.ini\ncopy lang/Italy.ini\n");
        deliver("norvaneantimalware.exe", "scanner program");
        deliver("norvaneserv.exe", "companion program");
        deliver("data.sig", "clean list 1");
        deliver("data2.sig", "threat list 1");
        deliver("lang/english.ini", "[001]\n000=English 1\n");
        deliver("lang/Italy.ini", "[001]\n000=Italiano 1\n");
    }

    void deliver(const std::string& name, const std::string& content) const
    {
        // temp_.write takes a path inside the temporary folder, so the installed path is made
        // relative to it first.
        temp_.write(fs::relative(installed_ / name, temp_.path()).string(), content);
    }
    void seed() const
    {
        // The installed folder is snapshotted before and after seeding, which proves that seeding
        // only reads it.
        const auto before = snapshot(installed_);
        const auto failure = seedApplicationFolder(installed_, user_);
        ASSERT_FALSE(failure) << failure->text();
        EXPECT_EQ(snapshot(installed_), before) << "the installed folder was written";
    }
    std::string user(const std::string& name) const { return contentOf(user_ / name); }
    void change(const std::string& name, const std::string& content) const
    {
        // The file is truncated in binary mode so it holds exactly the given bytes. No parent
        // folders are made, so a test creates qrnt before writing into it.
        std::ofstream(user_ / name, std::ios::binary | std::ios::trunc) << content;
    }

    TempFolder temp_;
    fs::path installed_;
    fs::path user_;
};

}  // namespace

TEST_F(UserApplicationFolder, FirstStartCopiesTheDataAndLinksThePrograms)
{
    seed();
    EXPECT_EQ(user("data.sig"), "clean list 1");
    EXPECT_EQ(user("data2.sig"), "threat list 1");
    EXPECT_EQ(user("lang/english.ini"), "[001]\n000=English 1\n");
    for (const char* program : {"norvaneantimalware.exe", "norvaneserv.exe"}) {
        ASSERT_TRUE(fs::is_symlink(user_ / program)) << program;
        EXPECT_EQ(fs::read_symlink(user_ / program), installed_ / program);
    }
    // The list itself is never copied into the user's folder.
    EXPECT_FALSE(fs::exists(user_ / "delivered.lst"));
    struct stat st {};
    ASSERT_EQ(::stat(user_.c_str(), &st), 0);
    // The mode bits other than the file type must be exactly 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder holds the quarantine: its owner's alone";
}

TEST_F(UserApplicationFolder, ANewDeliveryReplacesOnlyWhatTheUserLeftAlone)
{
    seed();
    change("data.sig", "clean list with the user's updates");
    change("lang/Italy.ini", "[001]\n000=Italiano, my words\n");
    // The user removes a delivered data file, and the next seed delivers it again.
    fs::remove(user_ / "data2.sig");
    change("safe.sig", "the user's safe list");
    fs::create_directories(user_ / "qrnt");
    change("qrnt/1.qrn", "a quarantined copy");
    // safe.sig, qrnt/1.qrn and threatlog.sig are never named in the list, so seeding must leave
    // them alone.
    change("threatlog.sig", "the user's history");

    deliver("data.sig", "clean list 2");
    deliver("data2.sig", "threat list 2");
    deliver("lang/english.ini", "[001]\n000=English 2\n");
    deliver("lang/Italy.ini", "[001]\n000=Italiano 2\n");
    deliver("lang/Dutch.ini", "[001]\n000=Nederlands 2\n");
    // The current list gets one more copy line, which is what names the new Dutch file for
    // delivery.
    deliver("delivered.lst", contentOf(installed_ / "delivered.lst") + "copy lang/Dutch.ini\n");
    seed();

    struct Case {
        const char* file;
        const char* content;
    };
    const Case cases[] = {
        {"data.sig", "clean list with the user's updates"},  // changed by a database update: kept
        {"data2.sig", "threat list 2"},                      // removed by the user: delivered again
        {"lang/english.ini", "[001]\n000=English 2\n"},      // untouched: the new delivery
        {"lang/Italy.ini", "[001]\n000=Italiano, my words\n"},
        {"lang/Dutch.ini", "[001]\n000=Nederlands 2\n"},  // new in this delivery
        {"safe.sig", "the user's safe list"},             // never delivered
        {"qrnt/1.qrn", "a quarantined copy"},
        {"threatlog.sig", "the user's history"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(user(c.file), c.content) << c.file;

    // A file the user changed stays theirs through later deliveries too.
    deliver("lang/Italy.ini", "[001]\n000=Italiano 3\n");
    deliver("lang/english.ini", "[001]\n000=English 3\n");
    seed();
    EXPECT_EQ(user("lang/Italy.ini"), "[001]\n000=Italiano, my words\n");
    EXPECT_EQ(user("lang/english.ini"), "[001]\n000=English 3\n");
}

TEST_F(UserApplicationFolder, AStartWithNothingNewChangesNothing)
{
    // With nothing newly delivered, a second seed must leave every byte, time, mode and link
    // target as it was.
    seed();
    const auto before = snapshot(user_);
    seed();
    EXPECT_EQ(snapshot(user_), before);
}

TEST_F(UserApplicationFolder, ProgramLinksFollowTheInstallation)
{
    seed();
    // A link left from an installation elsewhere names this one again; a
    // program the user put in its place stays.
    fs::remove(user_ / "norvaneantimalware.exe");
    // The stale link points outside this installation and must be made to name installed_ again.
    fs::create_symlink("/nonexistent/old/norvaneantimalware.exe", user_ / "norvaneantimalware.exe");
    fs::remove(user_ / "norvaneserv.exe");
    // A regular file now stands where the program link was, and seeding must not turn it back into
    // a link.
    change("norvaneserv.exe", "the user's own companion");
    seed();
    EXPECT_EQ(fs::read_symlink(user_ / "norvaneantimalware.exe"), installed_ / "norvaneantimalware.exe");
    EXPECT_FALSE(fs::is_symlink(user_ / "norvaneserv.exe"));
    EXPECT_EQ(user("norvaneserv.exe"), "the user's own companion");
}

TEST_F(UserApplicationFolder, NothingPlantedIsWrittenThrough)
{
    // victim.txt lies beside home. A copy of ../victim.txt from the user's folder would land at
    // home/victim.txt, and lang/../../x would land at home/x, which is what the last two checks
    // look for.
    const fs::path victim = temp_.write("victim.txt", "not to be written");
    // A link in a delivered file's place, and a delivered list naming
    // files outside both folders.
    fs::create_directories(user_ / "lang");
    // Replacing the permissions with owner-only access lets the folder pass the owner check, so
    // seeding reaches the planted link.
    fs::permissions(user_, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_symlink(victim, user_ / "lang" / "english.ini");
    // The new list names the linked file, a path that climbs out of the folder, an absolute path,
    // and a path that climbs out through lang.
    deliver("delivered.lst", "copy lang/english.ini\ncopy ../victim.txt\ncopy /etc/passwd\ncopy lang/../../x\n");
    seed();
    // The second seed comes after a newer delivery of english.ini, so a replacement of the linked
    // file would be attempted.
    deliver("lang/english.ini", "[001]\n000=English 2\n");
    seed();
    EXPECT_EQ(contentOf(victim), "not to be written");
    EXPECT_TRUE(fs::is_symlink(user_ / "lang" / "english.ini"));
    EXPECT_FALSE(fs::exists(temp_.path() / "home" / "victim.txt"));
    EXPECT_FALSE(fs::exists(temp_.path() / "home" / "x"));
}

TEST_F(UserApplicationFolder, AFolderThatIsNotTheUsersOwnIsRefused)
{
    struct Case {
        const char* name;
        void (*plant)(const fs::path& user, const fs::path& elsewhere);
    };
    // The three plants are a link to another folder, a regular file, and a folder with all
    // permission bits.
    const Case cases[] = {
        {"a link to another folder",
         [](const fs::path& user, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, user); }},
        {"a file", [](const fs::path& user, const fs::path&) { std::ofstream(user) << "x"; }},
        {"a folder others may write to",
         [](const fs::path& user, const fs::path&) {
             fs::create_directory(user);
             // perms::all with replace gives mode 0777, which includes write access for group and
             // others.
             fs::permissions(user, fs::perms::all, fs::perm_options::replace);
         }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh temporary folder, so one plant cannot affect the next.
        TempFolder temp;
        const fs::path elsewhere = temp.path() / "elsewhere";
        fs::create_directories(elsewhere);
        fs::create_directories(temp.path() / "home");
        const fs::path user = temp.path() / "home" / "norvane";
        c.plant(user, elsewhere);
        // The fixture's installed folder is used unchanged; only the user's place differs.
        const auto failure = seedApplicationFolder(installed_, user);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->target, user.string()) << c.name;
        // Nothing may be written into the folder the link points to.
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.name;
    }
}

TEST(UserApplicationFolderPlace, FollowsTheDataHome)
{
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(platform::userApplicationFolder(), fs::path("/srv/data/norvane"));
    }
    ScopedEnvironment home("HOME", "/home/someone");
    // An empty or relative XDG_DATA_HOME is ignored, and the folder falls back to
    // HOME/.local/share/norvane.
    for (const char* unset : {"", "relative/data"}) {
        ScopedEnvironment data("XDG_DATA_HOME", unset);
        EXPECT_EQ(platform::userApplicationFolder(), fs::path("/home/someone/.local/share/norvane")) << unset;
    }
}
