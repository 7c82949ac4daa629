/*
 * Runs the separate phases of an import benchmark and turns wrong outcomes into
 * std::runtime_error. The direct and parse phases each build a TSpan right before the measured
 * work and stop it right after, so preparation and checking stay outside the figures. The import
 * phase instead prints a press mark before it clicks the real window's button and has no end point
 * of its own. CheckImported reads the log and the table that the import leaves behind, so it has
 * to run after that phase.
 */
#include "Phases.h"

#include "CodePage.h"
#include "DataModule.h"
#include "FormatSettings.h"
#include "HostDatabase.h"
#include "IBDatabase.h"
#include "Main.h"
#include "Program.h"
#include "RecordingDialogs.h"
#include "TestSupport.h"
#include "XMLDoc.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

// Tells a profiler started with "perf record -D -1 --control fd:CTL,ACK" (the descriptors in
// DORNESTA_BENCH_PERF_CTL and DORNESTA_BENCH_PERF_ACK) to sample only the measured span.
void ProfilerControl(const char* command)
{
    // With either variable missing this does nothing, so the phases run the same way without a
    // profiler.
    const char* ctl = std::getenv("DORNESTA_BENCH_PERF_CTL");
    const char* ack = std::getenv("DORNESTA_BENCH_PERF_ACK");
    if (!ctl || !ack)
        return;
    const int ctlFd = std::atoi(ctl), ackFd = std::atoi(ack);
    // When the command could not be written, no acknowledgement will come, and the read below
    // could block for good.
    if (::write(ctlFd, command, std::strlen(command)) < 0)
        return;
    char reply[8];
    // Blocks until the profiler has answered, so the code after an "enable" starts with sampling
    // already on. The reply's content is not looked at.
    [[maybe_unused]] const ssize_t n = ::read(ackFd, reply, sizeof reply);
}

// Adds user and system time. For example, 1 s 250000 µs of user and 0 s 500000 µs of system time
// give 1 + 0.75 = 1.75.
double CpuSecondsOf(const rusage& u)
{
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Wall time, processor time and page faults from its making to Stop.
class TSpan {
public:
    // The order matters: the profiler handshake comes first so that it is not measured, and the
    // clock is read last. Stop mirrors this, reading the clock first and disabling the profiler
    // only after both readings.
    TSpan()
    {
        ProfilerControl("enable\n");
        m_usage = Usage();
        m_start = std::chrono::steady_clock::now();
    }
    // Processor time and faults are differences over the span, but PeakKiB is the high-water mark
    // of the whole process, so memory used before the span counts too.
    void Stop(TPhaseResult& result) const
    {
        const auto end = std::chrono::steady_clock::now();
        const rusage now = Usage();
        ProfilerControl("disable\n");
        result.Seconds = std::chrono::duration<double>(end - m_start).count();
        result.CpuSeconds = CpuSecondsOf(now) - CpuSecondsOf(m_usage);
        result.MinorFaults = now.ru_minflt - m_usage.ru_minflt;
        result.PeakKiB = PeakResidentKiB();
    }

private:
    // RUSAGE_SELF sums all threads of this process and leaves out its children.
    static rusage Usage()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage;
    }

    rusage m_usage{};
    std::chrono::steady_clock::time_point m_start;
};

// Box texts are held in the ANSI code page and are converted here for the exception message. No
// boxes give an empty string.
std::string DescribeShown(const std::vector<TRecordingDialogs::TShown>& shown)
{
    std::string text;
    for (const auto& box : shown)
        text += "[" + box.ClassName + " " + AnsiToUtf8(box.Text) + "] ";
    return text;
}

} // namespace

TPressMark PressMark()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), CpuSecondsOf(usage), usage.ru_minflt};
}

// For a line "VmHWM:     5124 kB", substr(6) drops the label, and stol skips the blanks and stops
// at " kB", giving 5124. Without such a line the result is 0.
long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void ImportPhase(int argc, char** argv, const TBenchLayout& layout, const std::string& cardFile,
                 const std::string& database, const std::string& logPath)
{
    // Has to be set before QApplication is constructed, because that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Noise of the offscreen platform, which has no per-user runtime folder here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    LoadFormatSettingsFromLocale();

    // Declared before the window and the data module, so these three are destroyed after both when
    // an exception leaves the function.
    TRecordingDialogs dialogs;
    TRecordingCursor cursor;
    TScriptedOpenDialog openDialog;
    auto window = std::make_unique<TfrmMain>(dialogs, cursor, openDialog);
    auto dm = std::make_unique<Tdm>(dialogs, logPath);
    window->SetDataModule(*dm);
    window->edtXMLfile->setText(QString::fromStdString(cardFile));
    window->edtGDBfile->setText(QString::fromStdString(database));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        throw std::runtime_error("the window was not shown");

    // The span ends when this process has ended: the parent takes the time, the processor
    // time and the peak memory from the exit.
    const TPressMark press = PressMark();
    // Writes, for example, "press 5000000000 0.250000 1200". The flush matters when standard
    // output is a pipe: the line would otherwise sit in the buffer while the import runs.
    std::printf("press %lld %.6f %ld\n", press.SteadyNs, press.CpuSeconds, press.MinorFaults);
    std::fflush(stdout);
    // No "disable" follows in this function, because the span lasts until the process exits.
    ProfilerControl("enable\n");
    QTest::mouseClick(window->btn1, Qt::LeftButton);

    // With 200 cards the text ends in "200". The list must hold exactly this one information box,
    // so an additional message fails the run as well.
    const std::string expected = Utf8ToAnsi("Импортирани ПК: ") + std::to_string(layout.Cards);
    if (dialogs.Shown != std::vector<TRecordingDialogs::TShown>{{TRecordingDialogs::TKind::Information, expected, {}}})
        throw std::runtime_error("the run showed " + DescribeShown(dialogs.Shown));
    // The window closes; the program then ends as RunProgram ends it.
    window->close();
    EndProgram(dm, window);
}

void CheckImported(const TBenchLayout& layout, const std::string& database, const std::string& logPath)
{
    // Newline characters are counted: 200 cards need 203 of them. Lines left in the log by an
    // earlier run would make the check fail.
    const std::string log = ReadFileBytes(logPath);
    const auto lines = static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    // Start line, one line per card, the count, the end line.
    if (lines != layout.Cards + 3)
        throw std::runtime_error("the log has " + std::to_string(lines) + " lines");
    // Counts the whole table, so it must have been empty before the import.
    const int rows = THostDatabase(database).CountRows("KARTA_PROFILAKTIKA2017");
    if (rows != layout.Cards)
        throw std::runtime_error("the run stored " + std::to_string(rows) + " rows");
}

TPhaseResult DirectPhase(const TBenchLayout& layout, const std::string& database)
{
    // The lookup keys of one card, worked out before the span so that making them is not measured.
    // The leaf values are still produced inside the loop.
    struct TCardKeys {
        std::string Egn, Lnch, SsNo, EhicNo, Sheet;
        TDate Date;
    };
    std::vector<TCardKeys> keys;
    keys.reserve(static_cast<std::size_t>(layout.Cards));
    for (int i = 0; i < layout.Cards; ++i)
        keys.push_back({CardEgn(i), CardLnch(i), CardSsNo(i), CardEhicNo(i), SheetNumber(i), SheetDate(i)});
    const std::vector<TLeaf>& leaves = CardLeaves();

    // The transaction and the queries are built on db, so it is declared first and destroyed last.
    TIBDatabase db;
    TIBTransaction tr(db);
    TIBQuery insert(db, tr);
    TIBQuery patient(db, tr);
    TIBQuery sheet(db, tr);
    TIBQuery doctor(db, tr);
    db.SetSQLDialect(3);
    db.Params = {"user_name=ZENALIT"};
    tr.Params = {"read_committed", "rec_version", "nowait"};
    insert.SetSQL(CardInsertLines());
    insert.DeclareParams(CardInsertParamNames());
    patient.SetSQL(PatientLookupLines());
    sheet.SetSQL(SheetLookupLines());
    doctor.SetSQL(DoctorLookupLines());

    TPhaseResult result;
    int stored = 0;
    const TSpan span;
    // Attaching and starting the transaction belong to the measured work; the setup above does
    // not.
    db.SetDatabaseName(database);
    db.Open();
    tr.StartTransaction();
    for (int d = 0; d < layout.DoctorCount(); ++d) {
        doctor.Close();
        doctor.ParamByName("PARAM1").SetAsString(DoctorUin(d));
        doctor.Open();
        if (doctor.RecordCount() == 0)
            throw std::runtime_error("doctor " + DoctorUin(d) + " not found");
        // Cards are numbered across all doctors, and each doctor owns the range from FirstCard up
        // to, but not including, EndCard. The doctor query stays open meanwhile, since its id is
        // needed for every sheet.
        for (int i = layout.FirstCard(d); i < layout.EndCard(d); ++i) {
            const TCardKeys& k = keys[static_cast<std::size_t>(i)];
            patient.Close();
            patient.ParamByName("PARAM1").SetAsString(k.Egn);
            patient.ParamByName("PARAM2").SetAsString(k.Lnch);
            patient.ParamByName("PARAM3").SetAsString(k.SsNo);
            patient.ParamByName("PARAM4").SetAsString(k.EhicNo);
            patient.Open();
            if (patient.RecordCount() == 0)
                throw std::runtime_error("patient " + k.Egn + " not found");
            sheet.Close();
            sheet.ParamByName("PARAM1").SetAsString(k.Sheet);
            sheet.ParamByName("PARAM2").SetAsDateTime(k.Date);
            // The sheet lookup needs the ids found by the doctor and patient queries, and the
            // insert needs the sheet's id, which fixes the order of the steps.
            sheet.ParamByName("PARAM3").SetAsInteger(doctor.FirstColumnAsInteger());
            sheet.ParamByName("PARAM4").SetAsInteger(patient.FirstColumnAsInteger());
            sheet.Open();
            if (sheet.RecordCount() == 0)
                throw std::runtime_error("sheet " + k.Sheet + " not found");

            insert.ParamByName("pregled_id").SetAsInteger(sheet.FirstColumnAsInteger());
            insert.ParamByName("issue_date").SetAsDateTime(k.Date);
            for (std::size_t l = 0; l < leaves.size(); ++l) {
                // Skipped leaves still advance l, because the value functions take the position in
                // the full leaf list.
                if (!leaves[l].Inserted)
                    continue;
                TParam& param = insert.ParamByName(leaves[l].Tag);
                switch (leaves[l].Kind) {
                case TLeafKind::Boolean: param.SetAsString(BooleanLeaf(i, l) ? "Y" : "N"); break;
                case TLeafKind::Integer:
                    // SCORE is an integer leaf but is bound as a double, unlike the other integer
                    // leaves.
                    if (std::string_view(leaves[l].Tag) == "SCORE")
                        param.SetAsDouble(IntegerLeaf(i, l));
                    else
                        param.SetAsInteger(IntegerLeaf(i, l));
                    break;
                case TLeafKind::Double: param.SetAsDouble(DoubleLeaf(i, l)); break;
                case TLeafKind::Text: break;
                }
            }
            insert.ParamByName("nomer").SetAsSmallInt(-1);
            insert.ParamByName("is_printed").SetAsString("Y");
            insert.ExecSQL();
            ++stored;
        }
    }
    // One commit covers all cards and is measured; closing the database is not. A missing doctor,
    // patient or sheet throws before this point is reached.
    tr.Commit();
    span.Stop(result);
    db.Close();
    if (stored != layout.Cards)
        throw std::runtime_error("stored " + std::to_string(stored) + " rows");
    return result;
}

// The document is created before the span and destroyed after it, so only the loading is timed.
// The check for a document element also comes after Stop.
TPhaseResult ParsePhase(const std::string& cardFile)
{
    TXMLDocument document;
    TPhaseResult result;
    const TSpan span;
    document.LoadFromFile(cardFile);
    span.Stop(result);
    if (!document.GetDocumentElement())
        throw std::runtime_error("the card file has no document element");
    return result;
}
