#pragma once

#include <string>
#include <vector>

// One entry of an open-file dialog's filter: what the operator reads and the file pattern it
// lists; several patterns are separated by ";".
struct TFileFilterEntry {
    std::u16string Description;
    std::u16string Pattern;
    friend bool operator==(const TFileFilterEntry&, const TFileFilterEntry&) = default;
};

// What an open-file dialog shows; after a confirmed showing FileName is the chosen file.
struct TOpenDialogSettings {
    std::vector<TFileFilterEntry> Filter;
    int FilterIndex = 1;        // the entry shown first, counted from 1; out of range: the first
    std::u16string InitialDir;  // the folder the dialog opens in
    std::u16string Title;
    std::u16string FileName;    // the name the name box opens with
    friend bool operator==(const TOpenDialogSettings&, const TOpenDialogSettings&) = default;
};

// The open-file dialog. Its settings are plain values, read each time Execute shows it, so
// the caller sets them before every showing.
class TOpenDialog : public TOpenDialogSettings {
public:
    virtual ~TOpenDialog() = default;

    // Shows the dialog modally. True when the operator confirmed a file: FileName then holds
    // its full path, whether or not the file or its folder exists. False on cancel, and
    // FileName keeps what it held.
    virtual bool Execute() = 0;
};
