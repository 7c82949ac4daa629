// The import benchmark. For each card count it generates a card file and a matching host
// database, then measures, each in a process of its own and on a fresh copy of the database:
// the import run through the window, the same database work done directly, and the parse of
// the card file alone; and prints the times, the cost per card, the peak memory and the
// three targets.
//
//   dornesta_bench [--cards 1000,10000,50000] [--doctors 20] [--repeat 15]
//
// --repeat is the number of rounds at 10,000 cards; other counts get proportionally more or
// fewer (3 to 50), so every size takes about the same time.
//
// Internally it runs itself as "dornesta_bench --phase NAME ..." for each measurement. A
// profiler can sample just the measured span of one phase: see Phases.cpp, ProfilerControl.

#include "BenchData.h"
#include "Exception.h"
#include "Phases.h"
#include "TestSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The import is measured from the press to its process's end.
constexpr double kImportRatioTarget = 1.15;   // import / (direct database work + parse), at 10,000 and 50,000 cards
constexpr double kPerCardGrowthTarget = 1.10; // import cost per card at 50,000 / at 1,000
constexpr double kPeakRatioTarget = 1.25;     // import peak / parse peak, at 10,000 and 50,000 cards

struct TOptions {
    std::vector<int> Cards = {1000, 10000, 50000};
    int Doctors = 20;
    int Repeat = 15;
    // Child mode.
    std::string Phase;
    std::string CardFile, Database, LogFile;
    int PhaseCards = 0;
};

std::vector<int> ParseList(const std::string& text)
{
    std::vector<int> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        values.push_back(std::stoi(item));
    return values;
}

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--cards") options.Cards = ParseList(value());
        else if (arg == "--doctors") options.Doctors = std::stoi(value());
        else if (arg == "--repeat") options.Repeat = std::stoi(value());
        else if (arg == "--phase") options.Phase = value();
        else if (arg == "--card-file") options.CardFile = value();
        else if (arg == "--database") options.Database = value();
        else if (arg == "--log") options.LogFile = value();
        else if (arg == "--n") options.PhaseCards = std::stoi(value());
        else throw std::runtime_error("unknown argument " + arg);
    }
    if (options.Doctors < 1 || options.Repeat < 1)
        throw std::runtime_error("--doctors and --repeat must be at least 1");
    for (const int cards : options.Cards)
        if (cards < 1)
            throw std::runtime_error("every card count must be at least 1");
    return options;
}

// Child side: runs one phase and writes "result SECONDS PEAK_KIB CPU_SECONDS FAULTS" on
// standard output; the import phase writes its press mark instead, and its span ends with
// the process.
int RunPhase(int argc, char** argv, const TOptions& options)
{
    const TBenchLayout layout{options.PhaseCards, options.Doctors};
    TPhaseResult result;
    if (options.Phase == "import") {
        ImportPhase(argc, argv, layout, options.CardFile, options.Database, options.LogFile);
        return 0;
    }
    if (options.Phase == "make") {
        WriteCardFile(options.CardFile, layout);
        MakeHostDatabase(options.Database, layout);
    } else if (options.Phase == "direct") {
        result = DirectPhase(layout, options.Database);
    } else if (options.Phase == "parse") {
        result = ParsePhase(options.CardFile);
    } else {
        throw std::runtime_error("unknown phase " + options.Phase);
    }
    std::printf("result %.6f %ld %.6f %ld\n", result.Seconds, result.PeakKiB, result.CpuSeconds, result.MinorFaults);
    std::fflush(stdout);
    return 0;
}

// What a phase's process left: its standard output, and the time, processor time, page
// faults and peak memory of its end.
struct TChildRun {
    std::string Output;
    std::chrono::steady_clock::time_point End;
    rusage Usage{};
};

// Parent side: runs this program again for one phase, to its end.
TChildRun RunChild(const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        std::perror("execv");
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    TChildRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.Output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::wait4(pid, &status, 0, &run.Usage);
    run.End = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("phase " + args.at(2) + " failed: " + run.Output);
    return run;
}

// The text after the last line start "key " of a phase's output.
std::istringstream Reported(const TChildRun& run, const std::string& phase, const std::string& key)
{
    const std::size_t at = run.Output.rfind(key + " ");
    if (at == std::string::npos)
        throw std::runtime_error("phase " + phase + " gave no " + key + ": " + run.Output);
    return std::istringstream(run.Output.substr(at + key.size() + 1));
}

// A phase that measured its own span.
TPhaseResult RunPhaseChild(const std::vector<std::string>& args)
{
    const TChildRun run = RunChild(args);
    TPhaseResult result;
    std::istringstream in = Reported(run, args.at(2), "result");
    in >> result.Seconds >> result.PeakKiB >> result.CpuSeconds >> result.MinorFaults;
    return result;
}

// The import phase: from its press mark to its process's end.
TPhaseResult RunImportChild(const std::vector<std::string>& args)
{
    const TChildRun run = RunChild(args);
    TPressMark press;
    std::istringstream in = Reported(run, args.at(2), "press");
    in >> press.SteadyNs >> press.CpuSeconds >> press.MinorFaults;
    const auto end = std::chrono::duration_cast<std::chrono::nanoseconds>(run.End.time_since_epoch()).count();
    const rusage& u = run.Usage;
    TPhaseResult result;
    result.Seconds = static_cast<double>(end - press.SteadyNs) * 1e-9;
    result.CpuSeconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                        static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6 - press.CpuSeconds;
    result.MinorFaults = u.ru_minflt - press.MinorFaults;
    result.PeakKiB = u.ru_maxrss; // KiB on Linux
    return result;
}

double MiB(long kib) { return kib / 1024.0; }

std::string Grouped(long long v)
{
    const std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string Format(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TMeasured {
    std::vector<double> Seconds;
    long PeakKiB = 0;
    void Add(const TPhaseResult& r)
    {
        Seconds.push_back(r.Seconds);
        PeakKiB = std::max(PeakKiB, r.PeakKiB);
    }
    double Median() const { return ::Median(Seconds); }
};

struct TSizeResult {
    int Cards = 0;
    double FileMiB = 0;
    TMeasured Import, Direct, Parse;
    // The processor's speed drifts on a shared machine; the three phases of one round run
    // close together, so the ratio is taken per round and its median reported, with the
    // quartiles as its spread.
    std::vector<double> ImportRatios() const
    {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < Import.Seconds.size(); ++i)
            ratios.push_back(Import.Seconds[i] / (Direct.Seconds[i] + Parse.Seconds[i]));
        std::sort(ratios.begin(), ratios.end());
        return ratios;
    }
    double ImportRatio() const { return ::Median(ImportRatios()); }
    std::string ImportRatioQuartiles() const
    {
        const std::vector<double> r = ImportRatios();
        return Format("%.2f", r[r.size() / 4]) + " to " + Format("%.2f", r[(3 * r.size()) / 4]);
    }
};

void PrintTables(const std::vector<TSizeResult>& results)
{
    std::printf("\nMedians of the rounds (the ratio: the median of the rounds' ratios); peaks are the largest of the "
                "rounds.\n\n");
    std::printf("| cards | rounds | file MB | parse s | direct db s | import s | import / (db + parse) | its quartiles | "
                "import cards/s | import µs/card | db µs/card | parse µs/card |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const TSizeResult& r : results) {
        const double imp = r.Import.Median(), db = r.Direct.Median(), parse = r.Parse.Median();
        std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", Grouped(r.Cards).c_str(),
                    r.Import.Seconds.size(), Format("%.1f", r.FileMiB).c_str(), Format("%.3f", parse).c_str(), Format("%.3f", db).c_str(),
                    Format("%.3f", imp).c_str(), Format("%.3f", r.ImportRatio()).c_str(), r.ImportRatioQuartiles().c_str(),
                    Grouped(static_cast<long long>(r.Cards / imp)).c_str(), Format("%.1f", imp / r.Cards * 1e6).c_str(),
                    Format("%.1f", db / r.Cards * 1e6).c_str(), Format("%.1f", parse / r.Cards * 1e6).c_str());
    }
    std::printf("\n| cards | peak parse MB | peak direct db MB | peak import MB | import / parse peak |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    for (const TSizeResult& r : results)
        std::printf("| %s | %s | %s | %s | %s |\n", Grouped(r.Cards).c_str(), Format("%.0f", MiB(r.Parse.PeakKiB)).c_str(),
                    Format("%.0f", MiB(r.Direct.PeakKiB)).c_str(), Format("%.0f", MiB(r.Import.PeakKiB)).c_str(),
                    Format("%.2f", static_cast<double>(r.Import.PeakKiB) / r.Parse.PeakKiB).c_str());
}

// The cost of the cards one size adds over the size before it: a step that grows with the
// file shows here, free of the fixed costs of a run.
void PrintMarginalCosts(const std::vector<TSizeResult>& results)
{
    if (results.size() > 1)
        std::printf("\n");
    for (std::size_t i = 1; i < results.size(); ++i) {
        const TSizeResult& a = results[i - 1];
        const TSizeResult& b = results[i];
        if (b.Cards <= a.Cards)
            continue;
        const double cards = b.Cards - a.Cards;
        std::printf("marginal µs/card from %s to %s cards: import %.1f, direct db %.1f, parse %.1f\n",
                    Grouped(a.Cards).c_str(), Grouped(b.Cards).c_str(),
                    (b.Import.Median() - a.Import.Median()) / cards * 1e6, (b.Direct.Median() - a.Direct.Median()) / cards * 1e6,
                    (b.Parse.Median() - a.Parse.Median()) / cards * 1e6);
    }
}

// Each target needs its card counts among the measured ones.
void PrintTargets(const std::vector<TSizeResult>& results)
{
    auto find = [&](int cards) -> const TSizeResult* {
        for (const TSizeResult& r : results)
            if (r.Cards == cards)
                return &r;
        return nullptr;
    };
    auto verdict = [](double value, double limit) { return value <= limit ? "met" : "MISSED"; };
    std::printf("\n");
    for (const int cards : {10000, 50000}) {
        if (const TSizeResult* r = find(cards)) {
            const double ratio = r->ImportRatio();
            std::printf("import / (direct db + parse) at %s cards: %.3f (at most %.2f): %s\n", Grouped(cards).c_str(), ratio,
                        kImportRatioTarget, verdict(ratio, kImportRatioTarget));
        }
    }
    const TSizeResult* small = find(1000);
    const TSizeResult* large = find(50000);
    if (small && large) {
        const double growth = (large->Import.Median() / large->Cards) / (small->Import.Median() / small->Cards);
        std::printf("import cost per card at 50,000 / at 1,000: %.3f (at most %.2f): %s\n", growth, kPerCardGrowthTarget,
                    verdict(growth, kPerCardGrowthTarget));
    }
    for (const int cards : {10000, 50000}) {
        if (const TSizeResult* r = find(cards)) {
            const double ratio = static_cast<double>(r->Import.PeakKiB) / r->Parse.PeakKiB;
            std::printf("import peak / parse peak at %s cards: %.2f (at most %.2f): %s\n", Grouped(cards).c_str(), ratio,
                        kPeakRatioTarget, verdict(ratio, kPeakRatioTarget));
        }
    }
}

int RunBenchmark(const TOptions& options)
{
    TTempDir work;
    std::vector<TSizeResult> results;
    for (const int cards : options.Cards) {
        const std::string n = std::to_string(cards), doctors = std::to_string(options.Doctors);
        const std::string cardFile = work.File("cards-" + n + ".xml");
        const std::string seed = work.File("host-" + n + ".fdb");
        std::fprintf(stderr, "%s cards: making the card file and the host database...\n", n.c_str());
        const auto madeFrom = std::chrono::steady_clock::now();
        RunChild({"dornesta_bench", "--phase", "make", "--n", n, "--doctors", doctors, "--card-file", cardFile,
                  "--database", seed});
        std::fprintf(stderr, "  made in %.1f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - madeFrom).count());

        TSizeResult r;
        r.Cards = cards;
        r.FileMiB = static_cast<double>(std::filesystem::file_size(cardFile)) / (1024.0 * 1024.0);
        const int rounds = static_cast<int>(std::clamp(static_cast<long long>(options.Repeat) * 10000 / cards, 3LL, 50LL));
        for (int rep = 0; rep < rounds; ++rep) {
            const TPhaseResult parse = RunPhaseChild({"dornesta_bench", "--phase", "parse", "--n", n, "--doctors", doctors,
                                                 "--card-file", cardFile});
            // Each database run starts from the same untouched database.
            const std::string run = work.File("run.fdb");
            std::filesystem::copy_file(seed, run, std::filesystem::copy_options::overwrite_existing);
            const TPhaseResult direct =
                RunPhaseChild({"dornesta_bench", "--phase", "direct", "--n", n, "--doctors", doctors, "--database", run});
            std::filesystem::copy_file(seed, run, std::filesystem::copy_options::overwrite_existing);
            const std::string log = work.File("Dornesta.log");
            std::filesystem::remove(log);
            const TPhaseResult import = RunImportChild({"dornesta_bench", "--phase", "import", "--n", n, "--doctors",
                                                        doctors, "--card-file", cardFile, "--database", run, "--log", log});
            CheckImported(TBenchLayout{cards, options.Doctors}, run, log);
            r.Parse.Add(parse);
            r.Direct.Add(direct);
            r.Import.Add(import);
            auto line = [](const TPhaseResult& p) {
                return Format("%.3f s", p.Seconds) + Format(" (processor %.3f s, ", p.CpuSeconds) +
                       Grouped(p.MinorFaults) + " page faults)";
            };
            std::fprintf(stderr, "  round %d: parse %s, direct %s, import %s\n", rep + 1, line(parse).c_str(),
                         line(direct).c_str(), line(import).c_str());
        }
        std::filesystem::remove(cardFile);
        std::filesystem::remove(seed);
        std::filesystem::remove(work.File("run.fdb"));
        results.push_back(r);
    }
    PrintTables(results);
    PrintMarginalCosts(results);
    PrintTargets(results);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const TOptions options = ParseOptions(argc, argv);
        if (!options.Phase.empty())
            return RunPhase(argc, argv, options);
        return RunBenchmark(options);
    } catch (const Exception& e) {
        std::fprintf(stderr, "dornesta_bench: %s: %s\n", e.ClassName().c_str(), e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dornesta_bench: %s\n", e.what());
        return 1;
    }
}
