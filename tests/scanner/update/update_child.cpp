// A process doing database updates one after another, for the test that
// kills it in the middle of one: update_child APP_FOLDER HOST. The
// application folder (a POSIX path) becomes drive C:; the registry store is
// the one NORVANE_REGISTRY names. A line "checked" follows every check.

#include "platform/files.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/update/database_update.h"
#include "support/printing_database_view.h"

#include <cstdio>
#include <string>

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
    testing_support::PrintingDatabaseView view;
    bool noticed = false;
    update::UpdateTarget target{"C:", argv[2], lists, nullptr, noticed};
    for (;;) {
        update::checkForUpdates(view, target);
        std::printf("checked\n");
        std::fflush(stdout);
    }
}
