#pragma once
// The window texts of section "001" of a language file: for each key the
// controls that show it, who reads it, how a caption is made of it, and the
// English text that "english.ini" carries. The window loaders apply it.

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Who reads a text, as bits.
enum Reader : unsigned {
    WindowLoader = 1u << 0,       // main window texts, at load and after a language change
    AboutLoader = 1u << 1,        // about page
    FolderLoader = 1u << 2,       // folder page of the custom scan
    SplashReader = 1u << 3,       // splash window
    ThreatPopupReader = 1u << 4,  // threat pop-up
    ScanReader = 1u << 5,         // the scans, while they run and at their end
    PanelRefresh = 1u << 6,       // information panel of the main page
    AutoProtectSwitch = 1u << 7,  // the menu item that switches auto-protection
    ActionFeedback = 1u << 8,     // a page's question before a click and its status line after it
    QuestionReader = 1u << 9,     // a question a page's logic asks, read when it is asked
    AccessibleNames = 1u << 10,   // names screen readers announce for pictures, with the window texts
};

// How a caption is made of the text.
enum class Composition {
    Text,
    ProductThenText,   // "Norvane Anti Malware Scanner " and the text
    TextThenProduct,   // the text and " Norvane Anti Malware Scanner"
    TextThenCount,     // the text, a space and a count
    TextThenVersion,   // the text and the program version
    TextThenDataDate,  // the text and the date of the last change of "data.sig"
};

struct CaptionTarget {
    std::string_view window;  // "Form6" main window, "Form8" splash, "Form9" threat pop-up
    std::string_view control;
    int index = -1;       // element of a control array, or column of a list view; -1: neither
    bool column = false;  // index is a list view column
    unsigned readers = WindowLoader;
    Composition composition = Composition::Text;
    std::string_view designCaption;  // the English caption before any text is loaded; may be empty
};

struct LanguageKey {
    std::string_view key;
    std::string_view englishText;
    std::vector<CaptionTarget> targets;
};

// Every key of section "001", in key order.
const std::vector<LanguageKey>& languageKeys();

// A text of section "001" in the current language; its English text when
// the language file lacks the key or leaves it empty, so that a question or
// a status line is never blank.
std::string windowTextOrEnglish(std::string_view key);

// The caption for a target; detail is the count, version or date that the
// composition appends.
std::string composeCaption(Composition composition, std::string_view text, std::string_view detail = {});

}  // namespace shell
