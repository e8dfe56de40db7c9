/*
 * Keeps the scan history in threatlog.sig of the application folder, appending one record line per
 * threat and reading or deleting the whole file.
 */
#include "scanner/response/history.h"

#include "platform/dates.h"
#include "platform/files.h"

namespace response {

std::string historyFile()
{
    return platform::applicationFolder() + "\\threatlog.sig";
}

bool AppendHistory(std::string_view name, std::string_view path, std::string_view note)
{
    TextRecord record{std::string(name), platform::todayShortDate(), std::string(path)};
    if (!note.empty())
        record.emplace_back(note);
    return platform::appendToFile(historyFile(), recordLine(record));
}

RecordFile readHistory()
{
    return readRecordFile(historyFile());
}

std::vector<TextRecord> loadHistory()
{
    return readHistory().records;
}

bool clearHistory()
{
    const std::string file = historyFile();
    // Also true when the delete fails because the file was already gone.
    return platform::DeleteFileA(file) || !platform::FileExists(file);
}

}  // namespace response
