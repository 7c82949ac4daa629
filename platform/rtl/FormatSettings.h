#pragma once

#include <string>

// The runtime's process-wide format settings. Read from the user's locale at start; the
// import run changes the date formats and the decimal separator, nothing else writes them.
struct TFormatSettings {
    std::string ShortDateFormat = "dd.MM.yyyy";
    std::string LongDateFormat = "d MMMM yyyy";
    char DecimalSeparator = '.';
    char TimeSeparator = ':';
};

// The one instance of the process.
TFormatSettings& FormatSettings();

// Reads the four settings from the user's locale (LC_ALL, LC_* and LANG of the environment),
// without changing the process's C locale. A locale that cannot be loaded leaves the "C"
// locale's values: "." and ":".
void LoadFormatSettingsFromLocale();

// Settings of a named locale, for the start-up read and for tests.
TFormatSettings FormatSettingsOfLocale(const char* localeName);

// Puts the settings back as they were when it was made.
class TFormatSettingsGuard {
public:
    TFormatSettingsGuard() : m_saved(FormatSettings()) {}
    ~TFormatSettingsGuard() { FormatSettings() = m_saved; }
    TFormatSettingsGuard(const TFormatSettingsGuard&) = delete;
    TFormatSettingsGuard& operator=(const TFormatSettingsGuard&) = delete;

private:
    TFormatSettings m_saved;
};
