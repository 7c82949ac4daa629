#include "Program.h"

#include "DataModule.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "Main.h"
#include "QtDialogs.h"

#include <QApplication>
#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminateSignal(int)
{
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
}

// A terminate, hang-up or interrupt signal ends the program as closing its window does, so
// that the last run's rows are committed and the log's end line is written rather than lost
// with the process. The handler only writes a byte; the message loop does the rest.
class TTerminateSignals {
public:
    explicit TTerminateSignals(QApplication& app)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &app, [&app] {
            char byte;
            (void)!::read(g_signalPipe[0], &byte, 1);
            app.quit();
        });
        struct sigaction sa {};
        sa.sa_handler = OnTerminateSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &sa, &m_old[i]);
    }
    ~TTerminateSignals()
    {
        if (!m_notifier)
            return;
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &m_old[i], nullptr);
        m_notifier.reset();
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    TTerminateSignals(const TTerminateSignals&) = delete;
    TTerminateSignals& operator=(const TTerminateSignals&) = delete;

private:
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::array<struct sigaction, kSignals.size()> m_old{};
};

} // namespace

int RunProgram(QApplication& app, const std::string& logFileName)
{
    // The application object has set the C locale from the environment; read it only now.
    LoadFormatSettingsFromLocale();

    TQtDialogs dialogs;
    TQtScreenCursor cursor;
    TQtOpenDialog openDialog;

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

    TTerminateSignals terminateSignals(app);
    frmMain->show();
    app.exec();
    EndProgram(DM, frmMain);
    return 0;
}

void EndProgram(std::unique_ptr<Tdm>& dm, std::unique_ptr<TfrmMain>& window)
{
    // The end line is written first, then what the last run left open is committed; the
    // data module reports any failure of either itself.
    dm.reset();
    // Nothing the operator can see is left to do: the card document's memory goes back with
    // the process.
    if (window)
        window->XMLDocument1.LeaveToProcessEnd();
    window.reset();
}
