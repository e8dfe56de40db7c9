#pragma once
// What the update run needs of the LiveUpdate window: its pages, the list
// of offered updates and the selection, the progress of the download loop,
// questions and messages, and the end of the program. The window
// implements it; tests record it.

#include "nvlive/catalogue.h"

#include <string>
#include <vector>

namespace nvlive {

enum class UpdatePage { Welcome, Checking, List, Progress, Closing };

struct UpdateMessage {
    enum class Icon { Information, Warning, Critical };
    enum class Buttons { Ok, YesNo };
    Icon icon = Icon::Information;
    Buttons buttons = Buttons::Ok;
    std::string title;
    std::string text;
};

// A row of the download list: the tool's name, the received size, the total.
struct DownloadRow {
    std::string toolName;
    std::string received;
    std::string total;
};

class UpdateRunView {
public:
    virtual ~UpdateRunView() = default;

    virtual void showPage(UpdatePage page) = 0;
    virtual void setAnimationRunning(bool running) = 0;
    virtual void setCheckingStatus(const std::string& text) = 0;  // Label12
    // Fills View1 with the offered items, every one ticked.
    virtual void showOffered(const std::vector<CatalogueItem>& items) = 0;
    virtual void setDescription(const std::string& text) = 0;  // Text5
    // View2's rows, Label14 and Label15.
    virtual void showSelection(const std::vector<DownloadRow>& rows, const std::string& count,
                               const std::string& total) = 0;
    // One cell of View2: the "Received Kbytes" of the row (0-based).
    virtual void setReceived(int row, const std::string& text) = 0;
    virtual void setOverallProgress(int value, int maximum) = 0;  // Bar1
    virtual void setClosingMessage(const std::string& text) = 0;  // Label18
    virtual void setTopmost(bool topmost) = 0;
    // true when the user answered Yes.
    virtual bool showMessage(const UpdateMessage& message) = 0;
    // Lets pending window events run while a fetch waits.
    virtual void pump() = 0;
    // Closes the download connection and ends the program.
    virtual void endProgram() = 0;
};

}  // namespace nvlive
