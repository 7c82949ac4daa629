#pragma once

#include "BenchData.h"

#include <string>

// One measured phase, run in a process of its own so that its peak memory is its own.
struct TPhaseResult {
    double Seconds = 0;
    double CpuSeconds = 0; // user and system time of the process over the same span
    long MinorFaults = 0;  // page faults over the same span
    long PeakKiB = 0;      // the process's resident high-water mark when the phase ended
};

// The import run through the real window (offscreen), with recording dialogs and the log
// file at logPath: from the click on "Импорт" to the commit of its rows. Checks that every
// card was imported and reported; throws std::runtime_error when not.
TPhaseResult ImportPhase(int argc, char** argv, const TBenchLayout& layout, const std::string& cardFile,
                         const std::string& database, const std::string& logPath);

// The import run's database work without the card file: attach, the doctor lookup per
// doctor, the patient and sheet lookups and the card insert per card, commit; the values
// come from BenchData.
TPhaseResult DirectPhase(const TBenchLayout& layout, const std::string& database);

// Loading the card file into a document, nothing else.
TPhaseResult ParsePhase(const std::string& cardFile);

// The resident high-water mark of this process, in KiB (VmHWM).
long PeakResidentKiB();
