// The real program as an operator meets it: started under a private X server with a card file
// of a few thousand cards and a host database (embedded, or over a private Firebird server),
// driven with xdotool, then ended by a terminate signal or by the X server going away, after a
// completed run or during one. Afterwards the process must have ended within seconds with
// exit code 0, the log must end with the run's count and the end line, and a second
// attachment must find every row the count reported. The same holds over several presses
// when the database refuses a commit once, or when the server is restarted between presses.

#include "BenchData.h"
#include "CodePage.h"
#include "FirebirdServer.h"
#include "HostDatabase.h"
#include "Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#ifndef DORNESTA_PROGRAM
#error "DORNESTA_PROGRAM must name the program under test"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCards = 3000;
const TBenchLayout kLayout{kCards, 20};
// From the fault to the end of the process. A run that a signal meets is finished first;
// over the server that takes a few seconds, and the sanitizer build is slower still.
constexpr auto kEndWithin = 20s;

const char kCaption[] = "^Импорт на карти за профилактика$";

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(changes.begin(), changes.end(), [&](const std::string& c) {
            return c.substr(0, c.find('=')) == name;
        });
        if (!replaced)
            env.push_back(entry);
    }
    for (const std::string& c : changes)
        if (c.find('=') != std::string::npos) // "NAME" alone removes the variable
            env.push_back(c);
    return env;
}

// The wait status once the process has ended, or nothing when it still runs at the deadline.
std::optional<int> WaitUntil(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

// A private X server on a free display number. Tests start side by side, so a number is
// taken only once the lock file the server writes for it names this server.
class TXvfb {
public:
    explicit TXvfb(const std::string& outPath)
    {
        for (m_display = 300 + ::getpid() % 400;; ++m_display) {
            if (fs::exists(LockFile()))
                continue;
            // -noreset: without it the server resets when its last client leaves (our xdpyinfo
            // below), and a program connecting during that reset is turned away.
            m_pid = StartProcess({"Xvfb", Name(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                                 EnvironmentWith({}), outPath);
            if (Serving())
                return;
            Kill();
            if (m_display > 1200)
                throw std::runtime_error("no X server could be started");
        }
    }
    ~TXvfb() { Kill(); }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    std::string Name() const { return ":" + std::to_string(m_display); }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    std::string LockFile() const { return "/tmp/.X" + std::to_string(m_display) + "-lock"; }
    // True once this server answers on the display; false when it ended or another owns it.
    bool Serving()
    {
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (WaitUntil(m_pid, Clock::now())) {
                m_pid = -1;
                return false;
            }
            const std::string lock = ReadFileBytes(LockFile());
            if (!lock.empty()) {
                if (std::atoi(lock.c_str()) != m_pid)
                    return false;
                if (::system(("xdpyinfo -display " + Name() + " >/dev/null 2>&1").c_str()) == 0)
                    return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    int m_display = 0;
    pid_t m_pid = -1;
};

// A signal (SIGKILL among them, for the ends that run no code of the program), or the X server
// going away; or, for the presses of TProgramDatabaseFault, a commit that the database refuses
// once, or the server restarted between two presses.
enum class TFault { Signal, DisplayGone, CommitRefusedOnce, ServerRestarted };
// After the run, its count box answered; while the count box waits for the operator; while
// the run is still importing (the run finishes first, then its box must not keep the
// program alive).
enum class TMoment { AfterRun, CountBoxOpen, DuringRun };

struct TCase {
    const char* Name;
    TFault Fault;
    int Signal; // for TFault::Signal
    bool Server;
    TMoment Moment;
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

// What the program's run left in its log: the cards it logged, its count and the end line.
struct TLogView {
    int CardLines = 0;
    std::optional<int> Count;
    bool EndsWithEndLine = false;
};

TLogView ReadLog(const std::string& path)
{
    TLogView view;
    const std::string bytes = ReadFileBytes(path);
    const std::string countPrefix = Utf8ToAnsi("Импортирани ПК: ");
    std::size_t begin = 0;
    std::string last;
    while (begin < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", begin);
        if (end == std::string::npos)
            break;
        const std::string line = bytes.substr(begin, end - begin);
        begin = end + 2;
        // "[dd-mm-yyyy hh:nn] " then the text
        const std::string text = line.size() >= 19 ? line.substr(19) : line;
        if (text.starts_with(countPrefix))
            view.Count = std::stoi(text.substr(countPrefix.size()));
        else if (text.find('/') != std::string::npos && text.find(';') == std::string::npos)
            ++view.CardLines;
        last = text;
    }
    view.EndsWithEndLine = last == LogEndLineText();
    return view;
}

// Threads of the process that would take SIGTERM, SIGINT or SIGHUP themselves (a library
// that unblocked one would run its own handling again), by name.
std::vector<std::string> ThreadsNotBlockingTheSignals(pid_t pid)
{
    constexpr unsigned long long kMask = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));
    std::vector<std::string> open;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const std::string status = ReadFileBytes((task.path() / "status").string());
        const std::size_t at = status.find("SigBlk:");
        if (at == std::string::npos)
            continue; // the thread has just ended
        if ((std::stoull(status.substr(at + 7), nullptr, 16) & kMask) != kMask) {
            std::string name = ReadFileBytes((task.path() / "comm").string());
            open.push_back(name.substr(0, name.find('\n')));
        }
    }
    return open;
}

class TProgramEnd : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override
    {
        WriteCardFile(m_dir.File("cards.xml"), kLayout);
        MakeHostDatabase(m_dir.File("host.fdb"), kLayout);
        fs::copy_file(DORNESTA_PROGRAM, m_dir.File("Dornesta"));
        fs::create_directory(m_dir.File("runtime"));
        fs::permissions(m_dir.File("runtime"), fs::perms::owner_all);
        if (GetParam().Server) {
            m_server.emplace();
            m_server->Share(m_dir.File("host.fdb"));
        }
    }

    std::string DatabaseText() const
    {
        return m_server ? m_server->ConnectionString(m_dir.File("host.fdb")) : m_dir.File("host.fdb");
    }

    int CountRows()
    {
        if (m_server)
            return THostDatabase(DatabaseText(), "SYSDBA", m_server->SysdbaPassword()).CountRows("KARTA_PROFILAKTIKA2017");
        return THostDatabase(m_dir.File("host.fdb")).CountRows("KARTA_PROFILAKTIKA2017");
    }

    // xdotool with its arguments on the private display; its output, trimmed.
    std::string Xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = m_dir.File("xdotool.out");
        fs::remove(out);
        const pid_t pid = StartProcess(argv, EnvironmentWith({"DISPLAY=" + m_xvfb->Name()}), out);
        if (!WaitUntil(pid, Clock::now() + 20s)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            throw std::runtime_error("xdotool did not return");
        }
        std::string text = ReadFileBytes(out);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text.substr(0, text.find('\n'));
    }

    // The first visible window whose name matches, once there is one.
    std::string WaitForWindow(const std::string& namePattern, std::chrono::seconds within)
    {
        const auto deadline = Clock::now() + within;
        while (Clock::now() < deadline) {
            const std::string id = Xdotool({"search", "--onlyvisible", "--name", namePattern});
            if (!id.empty())
                return id;
            if (const std::optional<int> status = WaitUntil(m_program, Clock::now()))
                throw std::runtime_error("the program ended (wait status " + std::to_string(*status) +
                                         ") while a window " + namePattern + " was awaited:\n" +
                                         ReadFileBytes(m_dir.File("program.out")) + "\nX server:\n" +
                                         ReadFileBytes(m_dir.File("xvfb.out")));
            std::this_thread::sleep_for(50ms);
        }
        throw std::runtime_error("no window " + namePattern);
    }

    void StartProgram()
    {
        m_xvfb.emplace(m_dir.File("xvfb.out"));
        std::vector<std::string> env = {"DISPLAY=" + m_xvfb->Name(), "QT_QPA_PLATFORM",
                                        "XDG_RUNTIME_DIR=" + m_dir.File("runtime"), "ISC_USER"};
        if (m_server)
            env.push_back("ISC_PASSWORD=" + m_server->ZenalitPassword());
        m_program = StartProcess({m_dir.File("Dornesta")}, EnvironmentWith(env), m_dir.File("program.out"));
    }

    // Types the two paths into their fields and clicks "Импорт", as the operator does.
    void StartRun()
    {
        const std::string window = WaitForWindow(kCaption, 30s);
        Xdotool({"windowfocus", "--sync", window});
        Xdotool({"mousemove", "--window", window, "246", "154", "click", "1"});
        Xdotool({"type", "--delay", "2", m_dir.File("cards.xml")});
        Xdotool({"mousemove", "--window", window, "249", "234", "click", "1"});
        Xdotool({"type", "--delay", "2", DatabaseText()});
        Xdotool({"mousemove", "--window", window, "245", "284", "click", "1"});
    }

    // Presses "Импорт" again; the fields keep what was typed.
    void Press()
    {
        const std::string window = WaitForWindow(kCaption, 30s);
        Xdotool({"windowfocus", "--sync", window});
        Xdotool({"mousemove", "--window", window, "245", "284", "click", "1"});
    }

    // Answers the next count boxes of the program with Return, as the operator does; their
    // titles, in order.
    std::vector<std::string> AnswerBoxes(std::size_t count)
    {
        const std::string anyBox = "^(Error|Information|Dornesta)$";
        std::vector<std::string> titles;
        while (titles.size() < count) {
            const std::string box = WaitForWindow(anyBox, 120s);
            titles.push_back(Xdotool({"getwindowname", box}));
            Xdotool({"windowfocus", "--sync", box, "key", "Return"});
            const auto deadline = Clock::now() + 10s;
            while (Xdotool({"search", "--onlyvisible", "--name", anyBox}) == box)
                if (Clock::now() > deadline)
                    throw std::runtime_error("a box stayed open");
        }
        return titles;
    }

    // Waits until the run has logged some cards, or has shown its count (the run finished).
    void WaitForRunToBeUnderWay()
    {
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline) {
            const TLogView log = ReadLog(m_dir.File("Dornesta.log"));
            if (log.CardLines >= 20 || log.Count)
                return;
            std::this_thread::sleep_for(5ms);
        }
        throw std::runtime_error("the run did not start");
    }

    void AnswerCountBox()
    {
        const std::string box = WaitForWindow("^Information$", 120s);
        Xdotool({"windowfocus", "--sync", box, "key", "Return"});
        const auto deadline = Clock::now() + 10s;
        while (!Xdotool({"search", "--onlyvisible", "--name", "^Information$"}).empty())
            if (Clock::now() > deadline)
                throw std::runtime_error("the count box stayed open");
    }

    TTempDir m_dir;
    std::optional<TFirebirdServer> m_server;
    std::optional<TXvfb> m_xvfb;
    pid_t m_program = -1;
};

TEST_P(TProgramEnd, EndsAsClosingTheWindowDoes)
{
    const TCase& c = GetParam();
    StartProgram();
    StartRun();
    if (c.Moment == TMoment::AfterRun)
        AnswerCountBox();
    else if (c.Moment == TMoment::CountBoxOpen)
        WaitForWindow("^Information$", 120s);
    else
        WaitForRunToBeUnderWay();
    const int cardsBefore = ReadLog(m_dir.File("Dornesta.log")).CardLines;
    EXPECT_EQ(std::vector<std::string>{}, ThreadsNotBlockingTheSignals(m_program));

    const auto faultAt = Clock::now();
    if (c.Fault == TFault::Signal)
        ::kill(m_program, c.Signal);
    else
        m_xvfb->Kill();
    const std::optional<int> status = WaitUntil(m_program, faultAt + kEndWithin);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - faultAt);
    if (!status) {
        ::system(("gdb -p " + std::to_string(m_program) + " -batch -ex 'thread apply all bt' >" +
                  m_dir.File("hung.txt") + " 2>&1").c_str());
        ::kill(m_program, SIGKILL);
        ::waitpid(m_program, nullptr, 0);
        ADD_FAILURE() << "the program still ran " << kEndWithin.count() << " s after the fault:\n"
                      << ReadFileBytes(m_dir.File("hung.txt"));
    }
    const std::string output = ReadFileBytes(m_dir.File("program.out"));
    RecordProperty("EndedAfterMs", static_cast<int>(took.count()));
    // SIGKILL stands for every end that runs no code of the program: a crash, a power cut.
    const bool orderly = !(c.Fault == TFault::Signal && c.Signal == SIGKILL);
    if (status && orderly) {
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << output;
        if (WIFEXITED(*status)) {
            EXPECT_EQ(0, WEXITSTATUS(*status)) << output;
        }
    }
    if (c.Moment == TMoment::DuringRun) {
        EXPECT_LT(cardsBefore, kCards) << "the run was over before the fault came";
    }

    const TLogView log = ReadLog(m_dir.File("Dornesta.log"));
    ASSERT_TRUE(log.Count) << "no count in the log\n" << output;
    EXPECT_EQ(kCards, *log.Count);
    EXPECT_EQ(orderly, log.EndsWithEndLine) << output;
    m_xvfb.reset();
    EXPECT_EQ(*log.Count, CountRows()) << output;
}

const TCase kCases[] = {
    {"TermAfterRunEmbedded", TFault::Signal, SIGTERM, false, TMoment::AfterRun},
    {"IntAfterRunEmbedded", TFault::Signal, SIGINT, false, TMoment::AfterRun},
    {"HupAfterRunEmbedded", TFault::Signal, SIGHUP, false, TMoment::AfterRun},
    {"TermDuringRunEmbedded", TFault::Signal, SIGTERM, false, TMoment::DuringRun},
    {"IntDuringRunEmbedded", TFault::Signal, SIGINT, false, TMoment::DuringRun},
    {"HupDuringRunEmbedded", TFault::Signal, SIGHUP, false, TMoment::DuringRun},
    {"TermAfterRunServer", TFault::Signal, SIGTERM, true, TMoment::AfterRun},
    {"IntAfterRunServer", TFault::Signal, SIGINT, true, TMoment::AfterRun},
    {"HupAfterRunServer", TFault::Signal, SIGHUP, true, TMoment::AfterRun},
    {"TermDuringRunServer", TFault::Signal, SIGTERM, true, TMoment::DuringRun},
    {"IntDuringRunServer", TFault::Signal, SIGINT, true, TMoment::DuringRun},
    {"HupDuringRunServer", TFault::Signal, SIGHUP, true, TMoment::DuringRun},
    {"TermWithTheCountBoxOpenEmbedded", TFault::Signal, SIGTERM, false, TMoment::CountBoxOpen},
    {"HupWithTheCountBoxOpenServer", TFault::Signal, SIGHUP, true, TMoment::CountBoxOpen},
    {"KillAfterRunEmbedded", TFault::Signal, SIGKILL, false, TMoment::AfterRun},
    {"KillAfterRunServer", TFault::Signal, SIGKILL, true, TMoment::AfterRun},
    {"DisplayGoneAfterRunEmbedded", TFault::DisplayGone, 0, false, TMoment::AfterRun},
    {"DisplayGoneAfterRunServer", TFault::DisplayGone, 0, true, TMoment::AfterRun},
    {"DisplayGoneDuringRunEmbedded", TFault::DisplayGone, 0, false, TMoment::DuringRun},
};

INSTANTIATE_TEST_SUITE_P(Faults, TProgramEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

class TProgramDatabaseFault : public TProgramEnd {
protected:
    // A commit trigger refuses the first commit that holds card rows; the refusals are
    // counted in a sequence, which no rollback takes back, so later commits go through.
    void RefuseTheFirstCommitOfRows()
    {
        THostDatabase host(m_dir.File("host.fdb"));
        host.Execute("CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
        host.Execute("CREATE SEQUENCE G_REFUSALS");
        host.Execute("CREATE TRIGGER REFUSE_ONCE ACTIVE ON TRANSACTION COMMIT AS BEGIN "
                     "IF (EXISTS(SELECT 1 FROM KARTA_PROFILAKTIKA2017)) THEN "
                     "IF (GEN_ID(G_REFUSALS, 1) = 1) THEN EXCEPTION E_NO_COMMIT; END");
    }
};

// Each press reports what it saved, and what it reported is there at the end: a refused
// commit counts 0 and the next press imports the cards; a press after a server restart finds
// the dead attachment, and the next one attaches anew.
TEST_P(TProgramDatabaseFault, WhatEachPressReportsIsWhatIsSaved)
{
    const TCase& c = GetParam();
    const std::string log = m_dir.File("Dornesta.log");
    if (c.Fault == TFault::CommitRefusedOnce)
        RefuseTheFirstCommitOfRows();
    StartProgram();
    StartRun();
    int saved = 0;
    if (c.Fault == TFault::CommitRefusedOnce) {
        // The class and message boxes, "Невалиден файл!", then the count.
        EXPECT_EQ((std::vector<std::string>{"Dornesta", "Dornesta", "Error", "Information"}), AnswerBoxes(4));
        EXPECT_EQ(0, ReadLog(log).Count.value_or(-1));
    } else {
        EXPECT_EQ(std::vector<std::string>{"Information"}, AnswerBoxes(1));
        EXPECT_EQ(kCards, ReadLog(log).Count.value_or(-1));
        EXPECT_EQ(kCards, CountRows()) << "committed when the run ended";
        saved += kCards;
        m_server->Restart();
        Press();
        EXPECT_EQ(std::vector<std::string>{"Error"}, AnswerBoxes(1)) << "the attachment died with the server";
    }
    Press();
    EXPECT_EQ(std::vector<std::string>{"Information"}, AnswerBoxes(1));
    EXPECT_EQ(kCards, ReadLog(log).Count.value_or(-1));
    saved += kCards;

    ::kill(m_program, SIGTERM);
    const std::optional<int> status = WaitUntil(m_program, Clock::now() + kEndWithin);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ReadFileBytes(m_dir.File("program.out"));
    m_xvfb.reset();
    EXPECT_EQ(saved, CountRows());
}

const TCase kDatabaseCases[] = {
    {"CommitRefusedOnceEmbedded", TFault::CommitRefusedOnce, 0, false, TMoment::AfterRun},
    {"CommitRefusedOnceServer", TFault::CommitRefusedOnce, 0, true, TMoment::AfterRun},
    {"ServerRestartedBetweenPresses", TFault::ServerRestarted, 0, true, TMoment::AfterRun},
};

INSTANTIATE_TEST_SUITE_P(Faults, TProgramDatabaseFault, ::testing::ValuesIn(kDatabaseCases),
                         [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

} // namespace
