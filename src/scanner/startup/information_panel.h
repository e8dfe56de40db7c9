#pragma once
// The information panel of the main page, read anew from the settings, the
// language file and "data.sig" at every refresh.

#include <string>

namespace startup {

struct InformationPanel {
    std::string lastScan;    // Label17: "last scan", or "First Time Scan" when blank
    std::string threats;     // Label20: text "010", a space and the "threats" count
    std::string lastUpdate;  // Label30: "last update" as stored, even when blank
    std::string database;    // Label22: text "012" and the time "data.sig" last changed
};

InformationPanel informationPanel(const std::string& languageFile);

// At start the panel shows "-" for a blank "last update".
std::string lastUpdateAtStart(const std::string& stored);

// The date and time "data.sig" of the application folder last changed;
// empty when the file is missing.
std::string databaseDate();

}  // namespace startup
