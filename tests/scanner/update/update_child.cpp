// A process doing database updates one after another, for the test that
// kills it in the middle of one: update_child APP_FOLDER HOST. The
// application folder (a POSIX path) becomes drive C:; the registry store is
// the one NORVANE_REGISTRY names. A line "checked" follows every check.

#include "platform/files.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/update/database_update.h"

#include <cstdio>
#include <string>

namespace {

class SilentView : public update::UpdateView {
public:
    void setUpdateRunning(bool) override {}
    void setProgress(int) override {}
    void pump() override {}
    void showLastUpdate(std::string_view) override {}
    void showMessage(update::UpdateMessage, std::string_view text) override
    {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
    void updateinformation() override {}
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    platform::setDrives(platform::DriveTable::parse(std::string("C:=") + argv[1]));
    engine::SignatureLists lists;
    if (auto failure = datafiles::loadLists("C:", lists)) {
        std::fprintf(stderr, "%s\n", failure->describe().c_str());
        return 1;
    }
    SilentView view;
    bool noticed = false;
    update::UpdateTarget target{"C:", argv[2], lists, nullptr, noticed};
    for (;;) {
        update::checkForUpdates(view, target);
        std::printf("checked\n");
        std::fflush(stdout);
    }
}
