#pragma once
// The database update behind "Check update Now" (FreeLink15): the server
// list says how many pieces each list has; the missing ones are fetched
// in order, deciphered in memory and appended to the list, whose index is
// extended rather than built again; the lists are written back enciphered
// and the numbers actually applied are saved in "liveupdate3.txt".
//
// Nothing is recorded unless it happened: a server list that cannot be
// fetched or holds no two numbers changes nothing, nor does one behind the
// numbers applied (it says so); a piece that fails stops
// its list at that piece (those before it stay applied, and the next check
// fetches it again); a list file that cannot be written keeps its old text
// in memory too, so that the lists answered from always match the files.

#include "scanner/engine/signature_lists.h"
#include "scanner/update/update_view.h"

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

// The update check, start to end, on the window's thread.
void checkForUpdates(UpdateView& view, UpdateTarget& target);

// "last update" as the settings keep it: today, "dd-mm-yyyy".
std::string lastUpdateDate();

}  // namespace update
