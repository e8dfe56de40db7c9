// A process killed in the middle of an update leaves whole files: each list
// deciphers, and the saved list never claims a piece the lists do not hold.

#include "platform/files.h"
#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/datafiles/list_store.h"
#include "scanner/update/server_list.h"
#include "support/digest_text.h"
#include "support/enciphered_list.h"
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
    UpdateChild(const fs::path& app, const std::string& host)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(NORVANE_UPDATE_CHILD, NORVANE_UPDATE_CHILD, app.c_str(), host.c_str(), nullptr);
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
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
};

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
        long number = std::atol(path.c_str() + std::string("/update/").size());
        bool clean = path.ends_with("-datag.zip");
        return testing_support::PublishedFile{
            enciphered(digestLines((clean ? "g" : "v") + std::to_string(number) + "-", 500))};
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
    }
}

}  // namespace
