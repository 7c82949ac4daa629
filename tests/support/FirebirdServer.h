#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

// A Firebird server of the test's own on 127.0.0.1, apart from any server of the system: its
// own configuration folder, its own copy of the system's security database, a free port and
// its own lock folder, all in a temporary folder. Its users SYSDBA and ZENALIT get new random
// passwords, set through embedded access to the copy before the server starts. As root the
// server runs as the user firebird; as another user it runs as that user, who must be able to
// read the system's security database (the group firebird can).
//
// Failures throw std::runtime_error saying what failed.
class TFirebirdServer {
public:
    TFirebirdServer(); // prepares the folder and the users, then starts
    ~TFirebirdServer(); // stops the server and removes the folder
    TFirebirdServer(const TFirebirdServer&) = delete;
    TFirebirdServer& operator=(const TFirebirdServer&) = delete;

    // Start() after Stop() serves again on a new port, with the same users and passwords.
    void Start();
    // Stop, then Start on the same port, so connection strings made before stay valid.
    void Restart();
    // TERM to the server's pid, then waits for it to end (KILL after 5 s). Idempotent.
    void Stop();
    bool Running() const noexcept { return m_pid > 0; }

    int Port() const noexcept { return m_port; }
    // "127.0.0.1/<port>:<path>"
    std::string ConnectionString(const std::string& path) const;
    const std::string& SysdbaPassword() const noexcept { return m_sysdbaPassword; }
    const std::string& ZenalitPassword() const noexcept { return m_zenalitPassword; }

    // Lets the server's user read and write a database file that the embedded engine made,
    // and create files in its folder.
    void Share(const std::string& path) const;

private:
    void StartOn(int port); // 0: a free port
    void WriteConfig() const;
    // argv that runs program as the server's user.
    std::vector<std::string> AsServerUser(const std::string& program) const;
    std::vector<std::string> Environment() const;

    std::string m_folder;
    std::string m_sysdbaPassword;
    std::string m_zenalitPassword;
    bool m_asFirebird = false; // root: the server drops to the user firebird
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    pid_t m_pid = -1;
    int m_port = 0;
};
