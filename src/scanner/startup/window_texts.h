#pragma once
// The captions a loader of the main window puts on its controls: the keys
// of section "001" that the loader reads, composed with the version, the
// date of "data.sig" or a count where the caption asks for one.

#include "scanner/shell/language_keys.h"

#include <string>
#include <vector>

namespace startup {

struct Caption {
    std::string control;  // design name
    int index = -1;       // element of a control array, or a list view column; -1: neither
    bool column = false;
    std::string text;
};

// The captions of the main window's controls that reader (one of
// shell::WindowLoader, AboutLoader, FolderLoader) reads, in key order. A
// reload in another language keeps the counts shown: "Threat Found" the
// stored "threats" total, "Files scanned" the files the last scan checked.
std::vector<Caption> mainWindowCaptions(const std::string& languageFile, shell::Reader reader, int filesScanned);

// The captions of the threat pop-up's controls that reader
// (shell::ThreatPopupReader, AccessibleNames) reads, in key order.
std::vector<Caption> threatPopupCaptions(const std::string& languageFile, shell::Reader reader);

}  // namespace startup
