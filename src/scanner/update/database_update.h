#pragma once
// The database update behind "Check update Now" (FreeLink15): the server
// list says how many pieces each list has; the missing ones are fetched
// in order, deciphered in memory, appended to the list, whose index is
// extended rather than built again, and written to the list's new file as
// they come; the new files take the lists' places together with the saved
// numbers in "liveupdate3.txt" (see update_journal.h).
//
// Nothing is recorded unless it happened: a server list that cannot be
// fetched or holds no two numbers changes nothing, nor does one behind the
// numbers applied (it says so); a piece that fails stops its list at that
// piece (those before it stay applied, and the next check fetches it
// again); a list file that cannot be written keeps its old text in memory
// too, so that the lists answered from always match the files. One check
// takes at most a set number of pieces and bytes, and stops at Cancel: the
// pieces applied until then are kept, and the next check goes on.

#include "scanner/engine/signature_lists.h"
#include "scanner/update/update_view.h"

#include <cstddef>
#include <string>

namespace datafiles {
class ListCache;
}

namespace update {

struct UpdateTarget {
    std::string appFolder;  // Windows path of the application folder
    std::string host;       // the vendor web server, "host" or "host:port"
    engine::SignatureLists& lists;
    datafiles::ListCache* cache = nullptr;  // the list index cache, when there is one
    bool& updateNoticed;                    // the update-notice flag
};

// What one check takes at most: a server list of a billion pieces, each
// as large as a piece may be, is worked through a check at a time.
struct UpdateLimits {
    long pieces = 1000;
    std::size_t appendedBytes = std::size_t{256} << 20;  // of plain list text
};

// The update check, start to end, on the window's thread.
void checkForUpdates(UpdateView& view, UpdateTarget& target, const UpdateLimits& limits = {});

// "last update" as the settings keep it: today, "dd-mm-yyyy".
std::string lastUpdateDate();

}  // namespace update
