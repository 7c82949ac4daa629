#include "Program.h"

#include "DataModule.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "Main.h"
#include "QtDialogs.h"

#include <QApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t TerminateSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    return set;
}

// A child made by fork starts with the signals the program takes as they were.
void UnblockTerminateSignalsInChild()
{
    const sigset_t set = TerminateSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// A terminate, hang-up or interrupt signal ends the program as closing its window does. The
// signals are blocked in every thread and read here, in the message loop, from a signal file
// descriptor, so no handler ever runs: not ours, which could only write a byte and would break
// into whatever call the thread it lands on is making, and not the database client library's,
// which would end every attachment itself before the program's own commit.
class TTerminateSignals {
public:
    explicit TTerminateSignals(std::function<void()> onSignal)
    {
        const sigset_t set = TerminateSignalSet();
        ::pthread_sigmask(SIG_BLOCK, &set, &m_oldMask);
        m_fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
        if (m_fd < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this, onSignal = std::move(onSignal)] {
                             Drain();
                             onSignal();
                         });
    }
    ~TTerminateSignals()
    {
        m_notifier.reset();
        if (m_fd >= 0) {
            Drain();
            ::close(m_fd);
        }
        // A no-op in the program, whose main() blocked them for the whole process.
        ::pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
    }
    TTerminateSignals(const TTerminateSignals&) = delete;
    TTerminateSignals& operator=(const TTerminateSignals&) = delete;

private:
    void Drain() const
    {
        signalfd_siginfo info;
        while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
    }

    sigset_t m_oldMask{};
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// The data module's end: the end line, then the commit of what the last run left open, then
// the release of the database. Returns the exit code.
int EndDataModule(std::unique_ptr<Tdm>& dm)
{
    const bool clean = dm->Shutdown();
    dm.reset();
    return clean ? 0 : 1;
}

// When the window system's connection breaks, the toolkit ends the process itself with
// exit(1), from inside its event processing. EndAtExit makes that exit an orderly end: no more
// boxes (there is nothing to show them on), then the same end as closing the window, then
// _exit with its code, so that nothing runs after it. It must run before any exit-time
// shut-down of the client library and of the engine it loads: exit runs its handlers in the
// reverse order of their registration, and the library and the engine register theirs when
// they are loaded and at the first attach, so EndAtExit is registered once more after every
// attach. It acts only while the message loop runs, and only on the thread that runs it.
struct TExitContext {
    pthread_t Thread;
    TQtDialogs* Dialogs;
    std::unique_ptr<Tdm>* DM;
};
std::atomic<TExitContext*> g_exitContext{nullptr};

void EndAtExit()
{
    TExitContext* context = g_exitContext.load();
    if (!context || !::pthread_equal(context->Thread, ::pthread_self()))
        return;
    g_exitContext = nullptr;
    context->Dialogs->StopShowingBoxes();
    // The window is left as it is: its toolkit is what is calling exit, and nothing runs
    // after _exit to need it gone.
    const int code = EndDataModule(*context->DM);
    std::fflush(nullptr);
    ::_exit(code);
}

class TOrderlyEndAtExit {
public:
    TOrderlyEndAtExit(TQtDialogs& dialogs, std::unique_ptr<Tdm>& DM) : m_context{::pthread_self(), &dialogs, &DM}
    {
        DM->dbMain.AfterConnect = [] { std::atexit(EndAtExit); };
        if (std::atexit(EndAtExit) == 0)
            g_exitContext = &m_context;
    }
    ~TOrderlyEndAtExit()
    {
        g_exitContext = nullptr;
        if (*m_context.DM)
            (*m_context.DM)->dbMain.AfterConnect = nullptr;
    }
    TOrderlyEndAtExit(const TOrderlyEndAtExit&) = delete;
    TOrderlyEndAtExit& operator=(const TOrderlyEndAtExit&) = delete;

private:
    TExitContext m_context;
};

} // namespace

void BlockTerminateSignals()
{
    const sigset_t set = TerminateSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    static const int atFork = ::pthread_atfork(nullptr, nullptr, UnblockTerminateSignalsInChild);
    (void)atFork;
}

int RunProgram(QApplication& app, const std::string& logFileName)
{
    // The application object has set the C locale from the environment; read it only now.
    LoadFormatSettingsFromLocale();

    TQtDialogs dialogs;
    TQtScreenCursor cursor;
    TQtOpenDialog openDialog;

    // After a signal nobody may be there to answer a box: the boxes still open close with the
    // message loop, and what would have been shown from then on goes to standard error. It
    // is taken from here on, so that a box of the start-up closes too.
    bool signalled = false;
    TTerminateSignals terminateSignals([&] {
        signalled = true;
        dialogs.StopShowingBoxes();
        app.quit();
    });

    // Declared in the order of creation, so they are destroyed in reverse: the data module
    // goes before the window.
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<Tdm> DM;
    try {
        // The main window comes first, so it is the application's main window.
        frmMain = std::make_unique<TfrmMain>(dialogs, cursor, openDialog);
        DM = std::make_unique<Tdm>(dialogs, logFileName);
        frmMain->SetDataModule(*DM);
    } catch (const Exception& e) {
        // Nothing has been shown yet; the failure ends the program.
        dialogs.ShowStartupError(e);
        return 1;
    }

    if (!signalled) {
        TOrderlyEndAtExit endAtExit(dialogs, DM);
        frmMain->show();
        app.exec();
    }
    return EndProgram(DM, frmMain);
}

int EndProgram(std::unique_ptr<Tdm>& dm, std::unique_ptr<TfrmMain>& window)
{
    // The end line is written first, then what the last run left open is committed; the
    // data module reports any failure of either itself, and the exit code tells of it.
    const int code = EndDataModule(dm);
    // Nothing the operator can see is left to do: the card document's memory goes back with
    // the process.
    if (window)
        window->XMLDocument1.LeaveToProcessEnd();
    window.reset();
    return code;
}
