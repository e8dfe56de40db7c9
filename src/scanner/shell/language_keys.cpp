/*
 * Holds the table that ties each three-digit key of the language files to its English text and to
 * the controls that take it, and builds captions from those texts. Each target names a form, a
 * control, an element or column index, a set of reader flags and how its caption is composed.
 * languageKeys builds the table once. windowTextOrEnglish reads a key from the current language
 * file and falls back to the table's English text. composeCaption joins that text to the product
 * name, a count, a version or a data date.
 */
#include "scanner/shell/language_keys.h"

#include "scanner/shell/language.h"

namespace shell {

namespace {

// Added before or after a text by composeCaption for the two product compositions.
constexpr std::string_view kProductName = "Norvane Anti Malware Scanner";

using C = Composition;

// A control of the main window.
CaptionTarget main(std::string_view control, std::string_view caption, unsigned readers = WindowLoader,
                   Composition composition = C::Text)
{
    // Index -1 and false mark a plain control: neither an array element nor a column header.
    return {"Form6", control, -1, false, readers, composition, caption};
}

// An element of a control array of the main window.
CaptionTarget element(std::string_view control, int index, std::string_view caption)
{
    // The same form and reader as main(), but with the element's index; its caption is always
    // composed as plain text.
    return {"Form6", control, index, false, WindowLoader, C::Text, caption};
}

// A column header of a list view of the main window.
CaptionTarget column(std::string_view control, int index, std::string_view caption)
{
    // true marks a column header, and the index is the column number, for example 0 for the file
    // name column of view5 and view4.
    return {"Form6", control, index, true, WindowLoader, C::Text, caption};
}

CaptionTarget about(std::string_view control, std::string_view caption)
{
    // Read by the About loader instead of the main window loader, and composed as plain text.
    return main(control, caption, AboutLoader);
}

CaptionTarget folder(std::string_view control, std::string_view caption)
{
    // Read by the folder loader; used for the controls of the folder picker.
    return main(control, caption, FolderLoader);
}

// The question a button asks before it acts, or the status line of a page
// that says what a click did.
CaptionTarget feedback(std::string_view control, Composition composition = C::Text)
{
    // The caption is always empty. These targets are read under ActionFeedback when a button asks
    // or reports, and a status line such as lblResultsStatus takes TextThenCount so the count
    // follows the text.
    return {"Form6", control, -1, false, ActionFeedback, composition, ""};
}

CaptionTarget splash(std::string_view control, std::string_view caption, Composition composition = C::Text)
{
    // A control of Form8 read under SplashReader; key "011" uses it with TextThenVersion and no
    // caption, so the version follows the text.
    return {"Form8", control, -1, false, SplashReader, composition, caption};
}

CaptionTarget popup(std::string_view control, std::string_view caption)
{
    // A control of Form9 read under ThreatPopupReader, composed as plain text.
    return {"Form9", control, -1, false, ThreatPopupReader, C::Text, caption};
}

// A message the threat pop-up shows when a link's action failed; no caption.
CaptionTarget popupMessage(std::string_view control)
{
    // The same Form9 control is both a popup() target and a popupMessage() target, for example
    // FreeLink2 under "182" and under "300". The reader flag tells the two uses apart.
    return {"Form9", control, -1, false, QuestionReader, C::Text, ""};
}

// A text of a question asked from a control of the main window; no caption.
CaptionTarget question(std::string_view control)
{
    // A main-window target under QuestionReader with an empty caption, so several keys can name
    // one control, such as Command21 for "230" to "233".
    return main(control, "", QuestionReader);
}

std::vector<LanguageKey> buildTable()
{
    // One entry gives the key, the English text and its targets. Readers are bit flags joined with
    // "|": Label20 is read both by the window loader and on a panel refresh. A target's caption
    // may differ from the key's English text, as Label10's "Threats Found : 0" under "010", or be
    // empty. One control can appear under several keys, such as picStatus under "281" to "284"
    // with different readers. Keys are not consecutive, and the lookup in windowTextOrEnglish
    // takes the first match.
    return {
        {"000", "Original English texts", {main("Label25", "")}},
        {"001",
         "Loading Anti Virus Engine please wait....",
         {splash("label1", "Loading Anti Virus Engine please wait....")}},
        {"004", "Main Page", {main("FreeLink8", "Main Page")}},
        {"005", "Settings", {main("FreeLink7", "Settings"), main("Label24", "Sttings :")}},
        {"006",
         "About",
         {main("FreeLink10", ""), main("a5", "About Norvane Anti Malware Scanner", WindowLoader, C::TextThenProduct),
          main("w2", "About", WindowLoader, C::TextThenProduct)}},
        {"007", "Live Update", {main("FreeLink9", "Live Update")}},
        {"009", "Last Scan :", {main("Label12", "Last Scan :")}},
        {"010",
         "Threat Found ",
         {main("Label20", "Threat Found ", WindowLoader | PanelRefresh, C::TextThenCount),
          main("Label10", "Threats Found : 0")}},
        {"011",
         "Version : ",
         {main("Label21", "Version : ", WindowLoader, C::TextThenVersion), about("Label50", "Version:"),
          splash("Label2", "", C::TextThenVersion)}},
        {"012",
         "Virus database version : ",
         {main("Label22", "Virus database version : ", WindowLoader | PanelRefresh, C::TextThenDataDate)}},
        {"013", "Read our privacy", {main("FreeLink1", "Read our privacy")}},
        {"014",
         "Quick Scan",
         {main("FreeLink4", "Quick Scan"), main("Option5", "Quick Scan"), folder("Label200", "Select Folder")}},
        {"015", "Smart Scan", {main("FreeLink5", "Smart Scan"), main("Option6", "Smart Scan")}},
        {"016", "Custom Scan", {main("FreeLink6", "Custom Scan")}},
        {"017", "  Scans Memory Area Only (Fast scan)", {main("Label14", "  Scans Memory Area Only (Fast scan)")}},
        {"018",
         "  Scans Memory, windows and programs (slightly slow)",
         {main("Label15", "  Scans Memory, windows and programs (slightly slow)")}},
        {"019",
         "  Select Folder Or Drive To Scan (Slow)",
         {main("Label16", "  Select Folder Or Drive To Scan (Slow)")}},
        {"020",
         "protects your computer against viruses, spyware and other malware.",
         {main("Label13", "", WindowLoader, C::ProductThenText)}},
        {"021", "Language : ", {main("Label23", "Language : ")}},
        {"022",
         "Start Norvane Anti Malware Scanner  on system startup",
         {main("Check2", "Start Norvane Anti Malware Scanner  on system startup")}},
        {"023", "Files scanned :", {main("Label11", "Files scanned : 0", WindowLoader | ScanReader, C::TextThenCount)}},
        {"024", "Unknown Files: 0", {main("Label9", "Unknown Files: 0")}},
        {"025", "Now Checking :", {main("Label1", "Now Checking :")}},
        {"032", "Scan Results", {main("Frame2", "Scan Results")}},
        {"033", "Select All", {main("Check1", "Select All")}},
        {"035", "Delete selected file", {main("Command15", "Delete selected file")}},
        {"040", "Copyright:", {about("Label49", "")}},
        {"041", "Web-Site:", {about("Label53", "Web-Site:")}},
        {"042", "E-mail:", {about("Label52", "E-mail:")}},
        {"043", "Select Folder", {folder("Label58", "Select Folder")}},
        {"045", "Current path:", {folder("Label201", "Current path:")}},
        {"046", "Start Scanning", {folder("chameleonButton7", "Start Scanning")}},
        {"047", "Select folder or drive to scan", {folder("Label65", "Select folder or drive to scan")}},
        {"048", "Exit", {main("FreeLink11", "Exit"), main("a6", "Exit")}},
        {"110",
         "Cancel",
         {main("chameleonButton6", "Cancel"), folder("chameleonButton8", "Cancel"), main("cmdCancel", "Cancel"),
          main("cmdCancelUpdate", "Cancel")}},
        {"161", "Save", {main("chameleonButton5", "Save")}},
        {"162", "Last Update:", {main("Label31", "Last Update:")}},
        {"163", "Recent scan", {main("FreeLink14", "Recent scan")}},
        {"164",
         "Quarantine",
         {main("FreeLink13", "Quarantine"), main("Command22", "Quarantine"), main("Label27", "Quarantine")}},
        {"165", "Threat file name", {column("view5", 0, "Threat file name"), column("view4", 0, "Threat file name")}},
        {"166", "Date", {column("view5", 1, "Date")}},
        {"167", "Threat file path", {column("view5", 2, "Threat file path"), column("view4", 2, "Threat file path")}},
        {"168", "Quarantine Date", {column("view4", 1, "Quarantine Date")}},
        {"169", "Restore", {main("Command21", "Restore")}},
        {"170", "Delete selected file", {main("Command20", "Delete selected file")}},
        {"172", "What to do when threat found:", {main("Label26", "What to do when threat found:")}},
        {"173", "Delete the threat file immediately.", {element("Option1", 0, "Delete the threat file immediately.")}},
        {"174", "Quarantine threat file.", {element("Option1", 1, "Quarantine threat file.")}},
        {"175", "Leave threat file.", {element("Option1", 2, "Leave threat file.")}},
        {"176",
         "Always check for virus database updates.",
         {main("Check3", "Always check for virus database updates.")}},
        {"177", "Enable Auto Protect", {main("a15", "", AutoProtectSwitch)}},
        {"178", "Disable Auto Protect", {main("a15", "Disable Auto Protect", WindowLoader | AutoProtectSwitch)}},
        {"179", "View Recent History", {main("a16", "View Recent History"), main("Label29", "Recent scan history")}},
        {"180", "Run Live update", {main("a1", "Run Live update"), main("w1", "Live update")}},
        {"181", "Quick Scan Now", {main("a8", "Quick Scan Now")}},
        {"182", "Delete this file", {popup("FreeLink2", "Delete this file")}},
        {"183", "Quarantine this file", {popup("FreeLink3", "Quarantine this file")}},
        {"184", "Leave this file", {popup("FreeLink4", "Leave this file")}},
        {"185", "Read More about this file", {popup("FreeLink1", "Read More about this file")}},
        {"186",
         "This threat was removed, No further actions needed",
         {popup("Label3", "This threat was removed, No further actions needed")}},
        {"187",
         "A new virus database found and have been updated",
         {popup("Label4", "A new virus database found and have been updated")}},
        {"188", "Schedule Scan", {main("chameleonButton4", "Schedule Scan")}},
        {"191", "Schedule Settings", {main("Label38", "Schedule Settings"), main("Label39", "Schedule Settings")}},
        {"192",
         "Create schedule for automatic scanning. Your computer will run the scheduled program automatically at "
         "specified date and time.",
         {main("Label41",
               "Create schedule for automatic scanning. Your computer will run the scheduled program automatically "
               "at specified date and time.")}},
        {"193", "Start Time", {main("Label42", "Start Time")}},
        {"194", "Hour", {main("Label43", "Hour")}},
        {"195", "Minute", {main("Label44", "Minute")}},
        {"196", "Every Week", {main("Label46", "Every Week")}},
        {"197", "Scan Mode", {main("Label40", "Scan Mode")}},
        {"198", "Shutdown PC automatically after scan", {main("Check13", "Shutdown PC automatically after scan")}},
        {"199", "Time Elapsed : ", {main("Label37", "Time Elapsed : ")}},
        {"200", "Check update Now", {main("FreeLink15", "Check update Now")}},
        {"201", "Information Window", {element("Label60", 0, "Information Window")}},
        {"202", "Clear Scan History", {main("chameleonButton3", "Clear Scan History")}},
        {"203",
         "Scan in progress, Please wait until the scan complete.",
         {main("Label2", "Scan in progress, Please wait until the scan complete.", WindowLoader | ScanReader)}},
        {"204", "System Scan Area", {element("Label59", 0, "System Scan Area")}},
        {"205", "Status", {element("Label59", 1, "Status")}},
        {"206", "Items", {element("Label59", 2, "Items")}},
        {"207", "Threat Level", {element("Label59", 3, "Threat Level")}},
        {"208", "System Memory", {element("Label60", 11, "System Memory")}},
        {"209", "Programs loaded in memory", {element("Label60", 14, "Programs loaded in memory")}},
        {"210", "System files/folders", {element("Label60", 21, "System files/folders")}},
        {"211", "Files Found in system folder", {element("Label60", 22, "Files Found in system folder")}},
        {"212", "System Registry", {element("Label60", 3, "System Registry")}},
        {"213", "File existing in system registry", {element("Label60", 4, "File existing in system registry")}},
        {"215", "Scan completed.", {main("Label2", "", ScanReader)}},
        {"217", "Custom Scan", {element("Label60", 1, "Custom Scan")}},
        {"218", "Files found in custom path", {element("Label60", 2, "Files found in custom path")}},
        {"219", "Help", {main("Label600", "Help"), main("Image17", "", AccessibleNames)}},
        {"220", "Mark Selected as safe", {main("Command2", "Mark Selected as safe")}},
        {"221",
         "Add scan option to windows right click context menu",
         {main("Check4", "Add scan option to windows right click context menu")}},
        {"222", "Mark this file as safe", {popup("FreeLink5", "Mark this file as safe")}},
        // The question of "Restore" (Command21) when a file is at the path.
        {"230", "Another file is now at the place this file is restored to:", {question("Command21")}},
        {"231", "Keep both? The restored file gets a free name beside it.", {question("Command21")}},
        {"232", "Keep both", {question("Command21")}},
        {"233", "Cancel", {question("Command21")}},
        {"240", "Open Norvane Anti Malware", {main("openWindow", "Open Norvane Anti Malware")}},
        {"250", "Delete the ticked files? This cannot be undone.", {feedback("Command15")}},
        {"251",
         "Delete the ticked files from the quarantine? They cannot be restored afterwards.",
         {feedback("Command20")}},
        {"252", "Clear the whole scan history? This cannot be undone.", {feedback("chameleonButton3")}},
        {"253", "Files deleted:", {feedback("lblResultsStatus", C::TextThenCount)}},
        {"254", "Files quarantined:", {feedback("lblResultsStatus", C::TextThenCount)}},
        {"255", "Files marked as safe:", {feedback("lblResultsStatus", C::TextThenCount)}},
        {"256", "Files restored:", {feedback("lblQuarantineStatus", C::TextThenCount)}},
        {"257", "Files deleted from the quarantine:", {feedback("lblQuarantineStatus", C::TextThenCount)}},
        {"258", "Scan history cleared.", {feedback("lblHistoryStatus")}},
        // What screen readers say of the scan page's counts and status
        // pictures, the main page's status picture and the banner pictures.
        {"280", "threats:", {main("lblCount", "", ScanReader)}},
        {"281", "clean", {main("picStatus", "", ScanReader)}},
        {"282", "threat found", {main("picStatus", "", ScanReader)}},
        {"283", "Protection status: protected", {main("picStatus", "", AutoProtectSwitch)}},
        {"284", "Protection status: at risk", {main("picStatus", "", AutoProtectSwitch)}},
        {"285",
         "Close",
         {main("Image9", "", AccessibleNames, C::TextThenProduct),
          {"Form9", "Image1", -1, false, AccessibleNames, C::Text, ""}}},
        {"286", "Minimise to the notification area", {main("Image10", "", AccessibleNames)}},
        // What the threat pop-up and the process watch say when an action
        // or a record could not be done.
        {"300", "This file could not be deleted:", {popupMessage("FreeLink2")}},
        {"301", "This file could not be quarantined:", {popupMessage("FreeLink3")}},
        {"302", "This file could not be marked as safe:", {popupMessage("FreeLink5")}},
        {"303", "A threat was stopped, but not everything could be saved:", {question("Timer3")}},
        // The messages of "Check update Now" when an update fails.
        {"330", "The update server could not be reached. The databases were not changed.", {question("FreeLink15")}},
        {"331",
         "The database update did not complete. The pieces applied so far are kept; the next check fetches the rest.",
         {question("FreeLink15")}},
        {"332",
         "The update server offers older databases than the ones installed. They were not changed.",
         {question("FreeLink15")}},
        {"340",
         "Run a missed scheduled scan when the scanner starts",
         {main("chkRunMissed", "Run a missed scheduled scan when the scanner starts")}},
        // The message of the schedule timer when the system refused the shutdown after the scheduled scan.
        {"341",
         "The computer could not be shut down after the scheduled scan: the system refused.",
         {question("Timer4")}},
    };
}

}  // namespace

const std::vector<LanguageKey>& languageKeys()
{
    // A function-local static is built on the first call, is initialised once even when calls
    // race, and lives until the program ends, so the returned reference stays valid.
    static const std::vector<LanguageKey> table = buildTable();
    return table;
}

std::string windowTextOrEnglish(std::string_view key)
{
    // A translation that is present but empty counts as missing and falls back to English.
    std::string text = languageText(currentLanguageFile(), kWindowTextsSection, key);
    if (!text.empty())
        return text;
    // The search is linear and the first entry with the key wins.
    for (const LanguageKey& entry : languageKeys()) {
        if (entry.key == key)
            return std::string(entry.englishText);
    }
    // A key that is neither in the language file nor in the table gives "".
    return text;
}

std::string composeCaption(Composition composition, std::string_view text, std::string_view detail)
{
    std::string caption(text);
    switch (composition) {
    case C::Text:
        break;
    case C::ProductThenText:
        caption = std::string(kProductName) + ' ' + caption;
        break;
    case C::TextThenProduct:
        // For example, "About" becomes "About" followed by a space and the product name.
        caption += ' ';
        caption += kProductName;
        break;
    case C::TextThenCount:
        // A space is added before the detail: "Files scanned :" with detail "42" gives "Files
        // scanned : 42".
        caption += ' ';
        caption += detail;
        break;
    case C::TextThenVersion:
    case C::TextThenDataDate:
        // No space is added, because these texts end in their own: "Version : " with "5.0" gives
        // "Version : 5.0".
        caption += detail;
        break;
    }
    return caption;
}

}  // namespace shell
