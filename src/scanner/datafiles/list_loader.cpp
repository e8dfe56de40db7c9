#include "scanner/datafiles/list_loader.h"

#include "platform/text.h"
#include "scanner/datafiles/list_store.h"

#include <chrono>
#include <future>

namespace datafiles {

namespace {

struct LoadedList {
    engine::SigText list;
    std::optional<ListProblem> problem;
};

LoadedList loadList(const std::string& appFolder, const char* fileName)
{
    LoadedList loaded;
    std::string plain;
    CryptResult result = makeListStore().DecryptToMemory(appFolder + "\\" + fileName, plain);
    if (!result.ok())
        loaded.problem = ListProblem{fileName, result.code, result.text};
    else if (platform::trimSpaces(plain).empty())
        loaded.problem = ListProblem{fileName, CryptOk, {}};
    else
        loaded.list.assign(std::move(plain));
    return loaded;
}

}  // namespace

std::string ListLoadFailure::describe() const
{
    std::string text;
    for (const ListProblem& problem : lists) {
        if (!text.empty())
            text += "; ";
        text += problem.fileName + ": ";
        text +=
            problem.code == CryptOk ? "the list is empty" : problem.text + " (" + std::to_string(problem.code) + ")";
    }
    return text;
}

std::optional<ListLoadFailure> loadLists(std::string_view appFolder, engine::SignatureLists& lists, const Pump& pump)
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
    ListLoadFailure failure;
    for (LoadedList* loaded : {&cleanList, &threatList})
        if (loaded->problem)
            failure.lists.push_back(std::move(*loaded->problem));
    if (failure.lists.empty())
        return std::nullopt;
    return failure;
}

}  // namespace datafiles
