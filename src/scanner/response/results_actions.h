#pragma once
// The buttons of the results page: delete, quarantine or mark as safe the
// ticked rows of the result list, select all or none, and the reboot
// prompt when a file survives its removal.

#include "scanner/engine/scan_view.h"
#include "scanner/response/action_feedback.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {
struct SignatureLists;
}
namespace platform {
class SessionControl;
}

namespace response {

class QuarantineStore;

// The results page as the actions see it; row numbers are those of the
// result list.
class ResultsPageView : public ActionFeedback {
public:
    virtual bool isTicked(std::size_t row) const = 0;
    virtual void setTicked(std::size_t row, bool ticked) = 0;
    virtual void removeRow(std::size_t row) = 0;
    // "Delete selected file" (Command15).
    virtual void setDeleteEnabled(bool enabled) = 0;
    // The caption of the select-all box (Check1).
    virtual void setSelectAllCaption(std::string_view caption) = 0;
    // Lets pending window events run.
    virtual void pump() = 0;
    // A message box with the error icon and Yes and No; true for Yes.
    virtual bool askYesNo(std::string_view title, std::string_view text) = 0;
    // A message box with the warning icon: what a click could not do, one
    // line a file.
    virtual void showWarning(std::string_view title, std::string_view text) = 0;
};

inline constexpr std::string_view kRebootPromptTitle = "Norvane Anti Malware Scanner";
inline constexpr std::string_view kWarningTitle = "Norvane Anti Malware Scanner";
// A carriage return alone between the two sentences.
inline constexpr std::string_view kRebootPromptText =
    "There is harmful files still there you need to restart windows to finish removing them\r"
    "Would you like to restart windows now?";

// The lists the actions work on, owned by the main window's scan state.
struct ResultLists {
    std::vector<engine::ResultRow>& view3;   // the rows
    std::vector<std::string>& List7;         // the digest of each row, as found by the scan
    const std::vector<std::string>& List10;  // where registry-found files came from
};

class ResultActions {
public:
    ResultActions(ResultsPageView& page, ResultLists lists, engine::SignatureLists& signatures, QuarantineStore& store,
                  platform::SessionControl& session, std::string appFolder);

    void Command15_Click();  // "Delete selected file"
    void Command22_Click();  // "Quarantine"
    void Command2_Click();   // "Mark Selected as safe"
    void Check1_Click(bool ticked);

private:
    enum class Removal { Delete, Quarantine };
    void removeTicked(Removal removal);
    std::vector<std::size_t> tickedRows() const;
    void removeRows(const std::vector<std::size_t>& rows, const std::vector<std::string>& paths);
    void rebootPrompt();
    void untick(std::size_t row, const std::string& path);

    ResultsPageView& page_;
    ResultLists lists_;
    engine::SignatureLists& signatures_;
    QuarantineStore& store_;
    platform::SessionControl& session_;
    std::string appFolder_;
    // A click that lets window events run must not be re-entered by one.
    bool busy_ = false;
};

}  // namespace response
