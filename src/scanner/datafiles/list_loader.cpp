#include "scanner/datafiles/list_loader.h"

#include "platform/text.h"
#include "scanner/datafiles/list_store.h"

#include <chrono>
#include <future>

namespace datafiles {

namespace {

struct LoadedList {
    engine::SigText list;
    std::optional<std::string> problem;
};

LoadedList loadList(const std::string& appFolder, const char* fileName)
{
    LoadedList loaded;
    std::string plain;
    CryptResult result = makeListStore().DecryptToMemory(appFolder + "\\" + fileName, plain);
    if (!result.ok())
        loaded.problem = std::string(fileName) + ": " + result.text + " (" + std::to_string(result.code) + ")";
    else if (platform::trimSpaces(plain).empty())
        loaded.problem = std::string(fileName) + ": the list is empty";
    else
        loaded.list.assign(std::move(plain));
    return loaded;
}

}  // namespace

std::optional<std::string> loadLists(std::string_view appFolder, engine::SignatureLists& lists, const Pump& pump)
{
    std::string folder(appFolder);
    auto clean = std::async(std::launch::async, loadList, folder, "data.sig");
    auto threat = std::async(std::launch::async, loadList, folder, "data2.sig");
    for (auto* pending : {&clean, &threat})
        while (pending->wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (pump)
                pump();

    LoadedList cleanList = clean.get();
    LoadedList threatList = threat.get();
    lists.cleanSigs = std::move(cleanList.list);
    lists.threatSigs = std::move(threatList.list);
    lists.reloadSafe(appFolder);
    if (cleanList.problem && threatList.problem)
        return *cleanList.problem + "; " + *threatList.problem;
    return cleanList.problem ? cleanList.problem : threatList.problem;
}

}  // namespace datafiles
