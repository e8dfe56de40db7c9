// A process killed in the middle of an update leaves whole files: each list
// deciphers, the saved list never claims a piece the lists do not hold, and
// the next check never appends a piece the lists already hold.

#include "platform/files.h"
#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/datafiles/list_store.h"
#include "scanner/update/database_update.h"
#include "scanner/update/server_list.h"
#include "support/digest_text.h"
#include "support/enciphered_list.h"
#include "support/printing_database_view.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/vendor_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testing_support::digestLines;
using testing_support::enciphered;

// The child started with its standard output on a pipe; killed and reaped
// at the end whatever happened.
class UpdateChild {
public:
    UpdateChild(const fs::path& app, const std::string& host, const char* mode = nullptr)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(NORVANE_UPDATE_CHILD, NORVANE_UPDATE_CHILD, app.c_str(), host.c_str(), mode, nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ~UpdateChild()
    {
        killNow();
        if (output_)
            std::fclose(output_);
    }
    // Waits for the child's next finished check; false when it ended.
    bool nextCheck()
    {
        char line[64];
        return output_ && std::fgets(line, sizeof line, output_) != nullptr;
    }
    // Kills the child wherever it is and reaps it; true when SIGKILL ended it.
    bool killNow()
    {
        if (pid_ <= 0)
            return false;
        ::kill(pid_, SIGKILL);
        return reap();
    }
    // Waits for the child to end by itself; true when SIGKILL ended it.
    bool reap()
    {
        if (pid_ <= 0)
            return false;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
};

// How often text holds needle.
std::size_t occurrences(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Pieces of 500 digests each, "g1-0" to "g1-499" for clean piece 1.
std::optional<testing_support::PublishedFile> publishedPiece(const std::string& path)
{
    long number = std::atol(path.c_str() + std::string("/update/").size());
    bool clean = path.ends_with("-datag.zip");
    return testing_support::PublishedFile{
        enciphered(digestLines((clean ? "g" : "v") + std::to_string(number) + "-", 500))};
}

// How often each piece up to newest is in its list: once (or, when
// atMost, not at all), never twice.
void expectEachPiece(const engine::SignatureLists& lists, long newest, bool atMost = false)
{
    for (long n = 1; n <= newest; ++n) {
        for (const char* prefix : {"g", "v"}) {
            const engine::SigText& list = *prefix == 'g' ? lists.cleanSigs : lists.threatSigs;
            const std::size_t count =
                occurrences(list.text(), testing_support::hexDigest(prefix + std::to_string(n) + "-499"));
            if (atMost)
                EXPECT_LE(count, 1u) << prefix << n;
            else
                EXPECT_EQ(count, 1u) << prefix << n;
        }
    }
}

TEST(KilledUpdateTest, AnUpdateKilledOnceItsListsAreReplacedIsNeverAppliedTwice)
{
    testing_support::TempFolder temp;
    testing_support::DriveC drive(temp.path());
    testing_support::TempRegistry registry;
    testing_support::VendorServer server;
    // A small clean list and a large threat list: the clean file is
    // replaced well before the threat file is written.
    temp.write("data.sig", enciphered(digestLines("clean", 100)));
    temp.write("data2.sig", enciphered(digestLines("threat", 200'000)));
    temp.write("liveupdate3.txt", "0|0\r\n");
    server.publishFrom([](const std::string& path) -> std::optional<testing_support::PublishedFile> {
        if (path == "/updates3.txt")
            return testing_support::PublishedFile{"3|3"};
        return publishedPiece(path);
    });

    {
        UpdateChild child(temp.path(), server.host(), "--die-once-written");
        ASSERT_FALSE(child.nextCheck()) << "the check ended before it was killed";
        ASSERT_TRUE(child.reap());
    }
    // The next check, as the scanner started again runs it.
    engine::SignatureLists lists;
    auto failure = datafiles::loadLists("C:", lists);
    ASSERT_EQ(failure, std::nullopt) << failure->describe();
    testing_support::PrintingDatabaseView view;
    bool noticed = false;
    update::UpdateTarget target{"C:", server.host(), lists, nullptr, noticed};
    update::checkForUpdates(view, target);

    std::ifstream savedFile(temp.path() / "liveupdate3.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(savedFile), {}), "3|3\r\n");
    expectEachPiece(lists, 3);
    engine::SignatureLists reloaded;
    ASSERT_EQ(datafiles::loadLists("C:", reloaded), std::nullopt);
    expectEachPiece(reloaded, 3);
}

TEST(KilledUpdateTest, FilesStayWholeWhereverTheUpdateIsKilled)
{
    testing_support::TempFolder temp;
    testing_support::DriveC drive(temp.path());
    testing_support::TempRegistry registry;
    testing_support::VendorServer server;
    // Lists large enough that enciphering and writing them takes most of
    // each check: a kill lands in a rewrite more often than not.
    temp.write("data.sig", enciphered(digestLines("clean", 30'000)));
    temp.write("data2.sig", enciphered(digestLines("threat", 30'000)));
    // Each check finds one more piece of each list.
    std::atomic<long> newest = 0;
    server.publishFrom([&newest](const std::string& path) -> std::optional<testing_support::PublishedFile> {
        if (path == "/updates3.txt") {
            long next = ++newest;
            return testing_support::PublishedFile{std::to_string(next) + "|" + std::to_string(next)};
        }
        return publishedPiece(path);
    });

    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            UpdateChild child(temp.path(), server.host());
            for (int check = 0; check < round; ++check)
                ASSERT_TRUE(child.nextCheck()) << "the child ended by itself";
            ASSERT_TRUE(child.killNow());
        }
        engine::SignatureLists lists;
        auto failure = datafiles::loadLists("C:", lists);
        ASSERT_EQ(failure, std::nullopt) << failure->describe();
        std::ifstream savedFile(temp.path() / "liveupdate3.txt", std::ios::binary);
        const std::string saved{std::istreambuf_iterator<char>(savedFile), {}};
        ASSERT_TRUE(saved.ends_with("\r\n")) << saved;
        const update::PieceNumbers numbers = update::parseSavedList(saved);
        ASSERT_EQ(update::savedListText(numbers), saved);
        EXPECT_GE(numbers.clean, round);
        for (long n = 1; n <= numbers.clean; ++n)
            EXPECT_TRUE(lists.cleanSigs.contains(testing_support::hexDigest("g" + std::to_string(n) + "-499"))) << n;
        for (long n = 1; n <= numbers.threat; ++n)
            EXPECT_TRUE(lists.threatSigs.contains(testing_support::hexDigest("v" + std::to_string(n) + "-499"))) << n;
        // Pieces a killed check appended are not appended again.
        expectEachPiece(lists, newest.load(), true);
    }
}

}  // namespace
