/*
 * Runs a separate Firebird server process out of a temporary folder that holds its configuration,
 * security database and locks. The constructor fills the folder, hands it to the server's user,
 * sets the passwords through isql and only then starts the server, since each step needs the one
 * before. Starting picks a port, writes it to the configuration, launches the process and polls
 * until a connection is accepted. m_pid tells whether a server is running, and m_port is the port
 * last tried.
 */
#include "FirebirdServer.h"

#include "TestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kServerProgram = "/usr/sbin/firebird";
constexpr const char* kIsqlProgram = "/usr/bin/isql-fb";
constexpr const char* kSetprivProgram = "/usr/bin/setpriv";
constexpr const char* kFirebirdRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
constexpr const char* kSystemSecurityDatabase = "/var/lib/firebird/3.0/system/security3.fdb";
constexpr const char* kSystemDatabasesConf = "/etc/firebird/3.0/databases.conf";

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error("private Firebird server: " + what);
}

// Hex digits also need no quoting inside the SQL script that sets the passwords.
std::string RandomPassword()
{
    // Srp compares the whole password; 20 hex digits are far beyond guessing for one run.
    std::random_device random;
    static const char kDigits[] = "0123456789abcdef";
    std::string password;
    for (int i = 0; i < 20; ++i)
        password += kDigits[random() % 16];
    return password;
}

// Binds to port 0, which lets the kernel choose, and reads the choice back with getsockname. The
// port is free again once the socket closes, so another process may take it before the server
// does; StartOn tries again for that case.
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        Fail("no free port on 127.0.0.1");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// The connection is closed at once; it only shows that something is listening on the port.
bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first brings out errors of the buffered write, which would otherwise surface only
    // in the destructor and be lost.
    if (!out.flush())
        Fail("cannot write " + path.string());
}

// Gives the exit code, or -1 when the process was ended by a signal or could not be waited for, so
// only 0 means success. A wait interrupted by a signal is taken up again.
int WaitExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TFirebirdServer::TFirebirdServer()
{
    // mkdtemp overwrites the X's in place, hence the writable string, and makes a folder that only
    // its owner can enter.
    std::string pattern = (fs::temp_directory_path() / "dornesta-fbserver-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        Fail("cannot create a temporary folder");
    m_folder = pattern;
    // A constructor that throws gets no destructor call, so the catch block below does the same
    // cleaning up.
    try {
        const fs::path folder(m_folder);
        fs::create_directory(folder / "sec");
        fs::create_directory(folder / "lock");
        std::error_code ec;
        // The error_code form is used so that the message can say which rights are needed.
        fs::copy_file(kSystemSecurityDatabase, folder / "sec" / "security3.fdb", ec);
        if (ec)
            Fail(std::string("cannot copy ") + kSystemSecurityDatabase + " (" + ec.message() +
                 "): run as root, or as a member of the group firebird");
        fs::copy_file(kSystemDatabasesConf, folder / "databases.conf");
        // The server takes the temporary folder for its root through FIREBIRD, so it looks for
        // these parts there; links to the installed ones are enough.
        for (const char* name : {"plugins", "firebird.msg", "plugins.conf", "fbtrace.conf", "UDF", "lib"})
            fs::create_symlink(fs::path(kFirebirdRoot) / name, folder / name);
        // The character sets module must be a file of its own: reached through a link, the
        // server loads it but defines none of its character sets (WIN1251 among them).
        fs::create_directory(folder / "intl");
        fs::copy_file(fs::path(kFirebirdRoot) / "intl" / "libfbintl.so", folder / "intl" / "libfbintl.so");
        fs::create_symlink(fs::path(kFirebirdRoot) / "intl" / "fbintl.conf", folder / "intl" / "fbintl.conf");

        m_uid = ::getuid();
        m_gid = ::getgid();
        if (::geteuid() == 0) {
            // getpwnam returns a pointer to storage that a later call may overwrite, so the ids
            // are copied into members straight away.
            const passwd* firebird = ::getpwnam("firebird");
            if (!firebird)
                Fail("there is no user firebird: install firebird3.0-server");
            m_asFirebird = true;
            m_uid = firebird->pw_uid;
            m_gid = firebird->pw_gid;
            // lchown changes the links themselves; chown would follow them and give away the
            // installed files they point to. The iterator does not follow linked folders either,
            // and it does not visit the top folder, which gets its own chown after the loop.
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                if (::lchown(entry.path().c_str(), m_uid, m_gid) != 0)
                    Fail("cannot hand " + entry.path().string() + " to the user firebird");
            if (::chown(m_folder.c_str(), m_uid, m_gid) != 0)
                Fail("cannot hand " + m_folder + " to the user firebird");
        }

        m_sysdbaPassword = RandomPassword();
        m_zenalitPassword = RandomPassword();
        // The configuration names the copy as the security database, so embedded access under
        // it changes the copy's users only. The passwords travel through a pipe, not argv.
        WriteConfig();
        // Close-on-exec keeps the write end out of isql. If isql held a copy of it, the pipe would
        // never reach its end and isql would wait for more input.
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            Fail("cannot make a pipe");
        std::vector<std::string> argv = AsServerUser(kIsqlProgram);
        // With -b isql stops at the first failing statement and reports it in its exit code. The
        // plain path, with no host, selects embedded access, so the port, still 0 in the
        // configuration, does not matter yet.
        argv.insert(argv.end(), {"-q", "-b", "-user", "SYSDBA", (folder / "sec" / "security3.fdb").string()});
        const pid_t isql = StartProcess(argv, Environment(), (folder / "setup.log").string(), pipeFds[0]);
        ::close(pipeFds[0]);
        const std::string script = "CREATE OR ALTER USER SYSDBA PASSWORD '" + m_sysdbaPassword +
                                   "';\nCREATE OR ALTER USER ZENALIT PASSWORD '" + m_zenalitPassword +
                                   "';\nCOMMIT;\n";
        const bool written = ::write(pipeFds[1], script.data(), script.size()) == static_cast<ssize_t>(script.size());
        ::close(pipeFds[1]);
        // The write end is closed by now, so isql sees the end of its input and can finish.
        // WaitExit stands first in the condition so that the process is reaped even when the write
        // failed.
        if (WaitExit(isql) != 0 || !written)
            Fail("making the users failed; see " + (folder / "setup.log").string());
        Start();
    } catch (...) {
        Stop();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
        throw;
    }
}

TFirebirdServer::~TFirebirdServer()
{
    // The server must be gone before its files are removed.
    Stop();
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

void TFirebirdServer::Start()
{
    StartOn(0);
}

// Should the old port stay unusable, the last attempt in StartOn takes a new one, so read Port()
// again where that matters.
void TFirebirdServer::Restart()
{
    Stop();
    StartOn(m_port);
}

// Makes up to three attempts and does nothing when a server is running. With port 3051 asked for,
// the first two attempts use 3051 and the third a free port; with 0 each attempt picks a new one.
void TFirebirdServer::StartOn(int port)
{
    if (Running())
        return;
    const fs::path folder(m_folder);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The same port again, when asked for, is worth a second try: it may still be held.
        m_port = port != 0 && attempt < 2 ? port : FreeLoopbackPort();
        // The server learns its port from this file, so it is written anew before each launch.
        WriteConfig();
        // setpriv execs the server, so this pid is the server's own.
        m_pid = StartProcess(AsServerUser(kServerProgram), Environment(), (folder / "server.log").string());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Accepts(m_port))
                return;
            int status = 0;
            // waitpid with WNOHANG gives 0 while the server is alive and its pid once it has
            // ended. The pid is then reaped and may be reused, so it is forgotten at once and no
            // signal can go to a stranger.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break; // ended at once, most likely the port was taken meanwhile: next port
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Ends a server that ran for 20 seconds without accepting; after an early exit m_pid is -1
        // and this does nothing.
        Stop();
    }
    Fail("the server did not start; see " + (folder / "server.log").string());
}

void TFirebirdServer::Stop()
{
    if (!Running())
        return;
    ::kill(m_pid, SIGTERM);
    // Now and then, on a loaded machine, the server takes the signal and then idles on for
    // ever (every thread waiting, nothing in its log); a few seconds are plenty otherwise.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // An error from waitpid also ends the loop, as there is then nothing left to wait for.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
}

// Builds the command line without a shell, each argument a string of its own. With uid 115 and gid
// 120 it begins setpriv --reuid=115 --regid=120 --clear-groups; the last option drops root's
// supplementary groups, which a change of ids alone would keep.
std::vector<std::string> TFirebirdServer::AsServerUser(const std::string& program) const
{
    if (!m_asFirebird)
        return {program};
    return {kSetprivProgram, "--reuid=" + std::to_string(m_uid), "--regid=" + std::to_string(m_gid), "--clear-groups",
            program};
}

std::vector<std::string> TFirebirdServer::Environment() const
{
    // Nothing of the test's own environment: no ISC_USER or ISC_PASSWORD, no other FIREBIRD.
    return {"FIREBIRD=" + m_folder, "FIREBIRD_LOCK=" + (fs::path(m_folder) / "lock").string()};
}

void TFirebirdServer::WriteConfig() const
{
    const fs::path config = fs::path(m_folder) / "firebird.conf";
    WriteText(config, "SecurityDatabase = " + (fs::path(m_folder) / "sec" / "security3.fdb").string() +
                          "\nRemoteBindAddress = 127.0.0.1\nRemoteServicePort = " + std::to_string(m_port) +
                          "\nUdfAccess = None\n");
    // The file may have been created by root after the constructor handed over the folder's
    // contents, so it is handed over here each time.
    if (m_asFirebird && ::chown(config.c_str(), m_uid, m_gid) != 0)
        Fail("cannot hand " + config.string() + " to the user firebird");
}

std::string TFirebirdServer::ConnectionString(const std::string& path) const
{
    return "127.0.0.1/" + std::to_string(m_port) + ":" + path;
}

// The path must name a folder as well: for a bare file name the parent is empty, chown fails and
// this throws. When the server runs as the test's own user there is nothing to change.
void TFirebirdServer::Share(const std::string& path) const
{
    if (!m_asFirebird)
        return;
    const fs::path file(path);
    for (const fs::path& p : {file.parent_path(), file})
        if (::chown(p.c_str(), m_uid, m_gid) != 0)
            Fail("cannot hand " + p.string() + " to the user firebird");
}
