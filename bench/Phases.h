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

// The moment of the press on "Импорт": the steady clock (the same in every process of
// this machine), and this process's processor time and page faults so far.
struct TPressMark {
    long long SteadyNs = 0;
    double CpuSeconds = 0;
    long MinorFaults = 0;
};
TPressMark PressMark();

// The import run through the real window (offscreen), with recording dialogs and the log
// file at logPath, as the operator waits for it: it writes "press" and its TPressMark on
// standard output, clicks "Импорт", checks that the run reported every card, closes the
// window and ends the program as RunProgram does (the end line, the commit, the release of
// the database and of the window); the span ends with the process, so the parent measures
// it. Throws std::runtime_error when the run did not report every card.
void ImportPhase(int argc, char** argv, const TBenchLayout& layout, const std::string& cardFile,
                 const std::string& database, const std::string& logPath);
// After the import phase's process has ended: every card is in the log and in the database.
void CheckImported(const TBenchLayout& layout, const std::string& database, const std::string& logPath);

// The import run's database work without the card file: attach, the doctor lookup per
// doctor, the patient and sheet lookups and the card insert per card, commit; the values
// come from BenchData.
TPhaseResult DirectPhase(const TBenchLayout& layout, const std::string& database);

// Loading the card file into a document, nothing else.
TPhaseResult ParsePhase(const std::string& cardFile);

// The resident high-water mark of this process, in KiB (VmHWM).
long PeakResidentKiB();
