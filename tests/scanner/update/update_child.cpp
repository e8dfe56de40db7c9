// A process doing database updates one after another, for the tests that
// kill it in the middle of one: update_child APP_FOLDER HOST [--die-once-written].
// The application folder (a POSIX path) becomes drive C:; the registry
// store is the one NORVANE_REGISTRY names. A line "checked" follows every
// check. With --die-once-written the process kills itself at the first
// thing the check shows once "data.sig" was replaced, and ends after one
// check when that never came.

#include "platform/files.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/update/database_update.h"
#include "support/printing_database_view.h"

#include <csignal>
#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace {

// The printing view that dies once the clean list's file is another.
class DyingView : public testing_support::PrintingDatabaseView {
public:
    explicit DyingView(std::string cleanList) : cleanList_(std::move(cleanList)), before_(inode()) {}
    void setProgress(int) override { dieOnceReplaced(); }
    void pump() override { dieOnceReplaced(); }

private:
    ino_t inode() const
    {
        struct stat info {};
        return ::stat(cleanList_.c_str(), &info) == 0 ? info.st_ino : 0;
    }
    void dieOnceReplaced() const
    {
        if (inode() != before_)
            std::raise(SIGKILL);
    }

    std::string cleanList_;
    ino_t before_;
};

}  // namespace

int main(int argc, char** argv)
{
    const bool dieOnceWritten = argc == 4 && std::string(argv[3]) == "--die-once-written";
    if (argc != 3 && !dieOnceWritten)
        return 2;
    platform::setDrives(platform::DriveTable::parse(std::string("C:=") + argv[1]));
    engine::SignatureLists lists;
    if (auto failure = datafiles::loadLists("C:", lists)) {
        std::fprintf(stderr, "%s\n", failure->describe().c_str());
        return 1;
    }
    testing_support::PrintingDatabaseView printing;
    DyingView dying(std::string(argv[1]) + "/data.sig");
    update::UpdateView& view = dieOnceWritten ? dying : printing;
    bool noticed = false;
    update::UpdateTarget target{"C:", argv[2], lists, nullptr, noticed};
    for (;;) {
        update::checkForUpdates(view, target);
        std::printf("checked\n");
        std::fflush(stdout);
        if (dieOnceWritten)
            return 0;
    }
}
