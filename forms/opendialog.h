// The file-open dialog as the windows design it: its filter, default extension and options, and
// the file and filter chosen last, which the dialog offers again at its next use.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The dialog's options.
enum TOpenOption : unsigned {
    ofHideReadOnly = 1U << 0,       // no read-only check box
    ofExtensionDifferent = 1U << 1, // the chosen name may have another extension
    ofPathMustExist = 1U << 2,      // only names in an existing folder
    ofFileMustExist = 1U << 3,      // only existing files
    ofEnableSizing = 1U << 4,       // the dialog can be resized
    ofAllowMultiSelect = 1U << 5,   // several files of one folder can be chosen at once
};

// One choice of the filter: its name as shown and the patterns it matches.
struct FilterChoice {
    std::string_view name;
    std::vector<std::string_view> patterns; // "*.txt"; "*.*" is every file
};

class TOpenDialog {
  public:
    TOpenDialog(std::vector<FilterChoice> filter, std::string_view defaultExt, unsigned options)
        : Filter(std::move(filter)), DefaultExt(defaultExt), Options(options) {}

    const std::vector<FilterChoice> Filter; // its choices, in the order shown
    const std::string_view DefaultExt;      // "*.txt": added to a typed name that has none
    const unsigned Options;                 // TOpenOption flags

    // The full name of the file chosen last, and the filter chosen with it, from 1. Where several
    // were chosen at once, Files holds the full name of each, FileName the first.
    std::string FileName;
    std::vector<std::string> Files;
    int FilterIndex = 1;

    // The default extension without its "*." or ".": "txt".
    std::string_view Extension() const;

    // Offers file at the next use as if it had been chosen last, with the first filter that
    // shows it where the current one does not.
    void Offer(const std::string& file);
    // Takes the files the user confirmed, the first offered at the next use as FileName.
    void Chosen(std::vector<std::string> files);
};

// Whether a file name (without folder) matches a pattern of a filter: "*" and "*.*" match every
// name, "*.txt" every name ending in ".txt" in any case, anything else only itself.
bool MatchesPattern(std::string_view name, std::string_view pattern);
