#pragma once
// The scan history: one line per handled threat in "threatlog.sig" of the
// application folder, name|date|path, oldest first. A fourth field, when
// present, says that the threat's action failed and what became of the file
// (readers of the three fields ignore it).

#include "scanner/response/text_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace response {

std::string historyFile();

// Appends name|today|path (and |note when a note is given); false when the
// line could not be written.
[[nodiscard]] bool AppendHistory(std::string_view name, std::string_view path, std::string_view note = {});

// The records, for the Recent scan page, and what could not be read.
RecordFile readHistory();
// The records alone.
std::vector<TextRecord> loadHistory();

// "Clear Scan History": the file goes. False when it is still there.
[[nodiscard]] bool clearHistory();

}  // namespace response
