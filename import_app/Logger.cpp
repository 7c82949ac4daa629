#include "Logger.h"

#include "CodePage.h"
#include "DateUtils.h"
#include "Exception.h"
#include "FileUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every path; a failing close on the normal path is reported by
// Close(), so the destructor only runs after an earlier failure and never throws.
class TFileHandle {
public:
    explicit TFileHandle(int fd) : m_fd(fd) {}
    ~TFileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return m_fd; }
    int Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd);
    }

private:
    int m_fd;
};

[[noreturn]] void RaiseInOutError(int errorNumber, const std::string& fileName)
{
    throw EInOutError(errorNumber, InOutErrorMessage(errorNumber, fileName));
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string InOutErrorMessage(int errorNumber, const std::string& fileName)
{
    switch (errorNumber) {
    case ENOENT:
        // With O_CREAT the file itself cannot be missing: only its folder can, unless the
        // folder is there and the file vanished in between.
        return IsDirectory(ExtractFilePath(fileName)) ? "File not found" : "Invalid filename";
    case ENOTDIR:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
        return "File access denied";
    default:
        return "I/O error " + std::to_string(errorNumber);
    }
}

std::string LogStartLineText()
{
    return Utf8ToAnsi("Начало на лог ") + std::string(51, '-');
}

std::string LogEndLineText()
{
    return Utf8ToAnsi("Край на лог ") + std::string(53, '-');
}

TLogger::TLogger(const std::string& fileName) : FLogFileName(fileName)
{
    LogEntry(LogStartLineText());
}

void TLogger::LogEntry(const std::string& text)
{
    TFileHandle file(::open(FLogFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (file.Get() < 0)
        RaiseInOutError(errno, FLogFileName);

    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(file.Get(), F_SETLK, &lock) != 0)
        RaiseInOutError(errno == EACCES ? EAGAIN : errno, FLogFileName);

    const std::string line = LogTimeStamp() + text + "\r\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(file.Get(), line.data() + written, line.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseInOutError(errno, FLogFileName);
        }
        written += static_cast<std::size_t>(n);
    }
    // Closing releases the lock as well.
    if (file.Close() != 0)
        RaiseInOutError(errno, FLogFileName);
}

void FreeLogger(std::unique_ptr<TLogger>& logger)
{
    std::unique_ptr<TLogger> dying = std::move(logger);
    if (dying)
        dying->LogEntry(LogEndLineText());
}
