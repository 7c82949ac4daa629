#pragma once

#include "Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <sys/types.h>

// Asserts that stmt raises an Exception with exactly this class name and message.
#define EXPECT_THROW_MSG(stmt, className, message)                                             \
    do {                                                                                       \
        try {                                                                                  \
            stmt;                                                                              \
            ADD_FAILURE() << "no exception from " #stmt;                                       \
        } catch (const Exception& e__) {                                                       \
            EXPECT_EQ(std::string(className), e__.ClassName()) << "from " #stmt;               \
            EXPECT_EQ(std::string(message), e__.Message()) << "from " #stmt;                   \
        }                                                                                      \
    } while (false)

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// The whole content of a file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// The path of a file under tests/fixtures.
std::string FixturePath(const std::string& name);

// A child process: argv as given (argv[0] looked up in PATH when it holds no "/"), the
// environment exactly env, stdin from stdinFd (or /dev/null), stdout and stderr appended to
// outPath. Throws std::runtime_error when it cannot be started.
pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& outPath, int stdinFd = -1);
