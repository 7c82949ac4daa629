#pragma once

#include <memory>
#include <string>

// Appends time-stamped lines to one text file. The file is opened, written and closed for
// every line, so it may be read, moved or deleted between lines; a vanished file is created
// again by the next line. Text is written byte for byte (code page 1251), lines end in CR LF.
class TLogger {
public:
    // Keeps the file name and writes the start line; raises EInOutError when it cannot.
    explicit TLogger(const std::string& fileName);

    // Appends "[dd-mm-yyyy hh:nn] " + text + CR LF. Raises EInOutError when the file cannot
    // be opened, locked, written or closed; the writer stays usable and the next call starts
    // afresh. While the line is written the file holds an advisory write lock, and a file
    // that another program holds locked fails at once instead of waiting.
    void LogEntry(const std::string& text);

    const std::string& FileName() const noexcept { return FLogFileName; }

private:
    std::string FLogFileName;
};

// Writes the end line and destroys the writer. The writer is gone even when the end line
// fails; the EInOutError then leaves this call. An empty pointer does nothing.
void FreeLogger(std::unique_ptr<TLogger>& logger);

// The fixed lines, in code page 1251.
std::string LogStartLineText();
std::string LogEndLineText();

// The message of an EInOutError for an errno value met while writing fileName.
std::string InOutErrorMessage(int errorNumber, const std::string& fileName);
