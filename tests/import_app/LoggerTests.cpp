/*
 * Checks the text log on disk: its creation, appending, line breaks, failed opens, a lock held
 * elsewhere and the closing line. The tests drive a TLogger on a path in a temporary folder and
 * compare the whole file through ExpectLines, which leaves only the digits of the time stamp open.
 * The constructor writes the start line, LogEntry adds one entry, and FreeLogger writes the end
 * line and empties the pointer. Tests that hold a plain TLogger read the file while it still
 * lives, so they expect no end line.
 */
#include "CodePage.h"
#include "Logger.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kStamp = R"(\[\d\d-\d\d-\d{4} \d\d:\d\d\] )";

// Every line of the file must be a stamp followed by one of the texts, in this order.
void ExpectLines(const std::string& bytes, const std::vector<std::string>& texts)
{
    std::string pattern;
    // Regex characters in a text are escaped first, so "3.5" becomes "3\.5" and matches only
    // itself.
    for (const std::string& t : texts)
        pattern += kStamp + std::regex_replace(t, std::regex(R"([.^$|()\[\]{}*+?\\-])"), R"(\$&)") + "\r\n";
    // regex_match must cover the whole file, so a missing, extra or unended line fails just as a
    // wrong one does.
    EXPECT_TRUE(std::regex_match(bytes, std::regex(pattern))) << bytes;
}

// chattr +i stops even root from writing; the test runs as root in CI, where modes are ignored.
class TImmutableFile {
public:
    explicit TImmutableFile(std::string path) : m_path(std::move(path))
    {
        m_ok = std::system(("chattr +i '" + m_path + "' 2>/dev/null").c_str()) == 0;
    }
    // The flag also bars deleting the file, so it must come off before the folder can be removed.
    ~TImmutableFile() { std::system(("chattr -i '" + m_path + "' 2>/dev/null").c_str()); }
    bool Ok() const { return m_ok; }

private:
    std::string m_path;
    bool m_ok = false;
};

} // namespace

TEST(Logger, FirstRunCreatesTheFileWithTheStartLine)
{
    TTempDir dir;
    const std::string path = dir.File("Dornesta.log");
    auto logger = std::make_unique<TLogger>(path);
    logger->LogEntry(Utf8ToAnsi("Импортирани ПК: 3"));
    logger->LogEntry("");
    FreeLogger(logger);
    EXPECT_EQ(nullptr, logger);

    const std::string bytes = ReadFileBytes(path);
    ExpectLines(bytes, {LogStartLineText(), Utf8ToAnsi("Импортирани ПК: 3"), "", LogEndLineText()});
    // The start line is 19 + 65 bytes of code page 1251 and CR LF; no header before it.
    EXPECT_EQ(19u + 65u + 2u, bytes.find("\r\n") + 2);
    // The words and their spaces take 14 bytes, and 14 + 51 dashes gives 65; the end line gets
    // there with 12 + 53.
    EXPECT_EQ("\xCD\xE0\xF7\xE0\xEB\xEE \xED\xE0 \xEB\xEE\xE3 " + std::string(51, '-'), LogStartLineText());
    EXPECT_EQ("\xCA\xF0\xE0\xE9 \xED\xE0 \xEB\xEE\xE3 " + std::string(53, '-'), LogEndLineText());
}

TEST(Logger, AppendsAcrossWritersAndRecreatesAVanishedFile)
{
    TTempDir dir;
    const std::string path = dir.File("app.log");
    for (const char* run : {"first", "second"}) {
        auto logger = std::make_unique<TLogger>(path);
        logger->LogEntry(run);
        FreeLogger(logger);
    }
    ExpectLines(ReadFileBytes(path),
                {LogStartLineText(), "first", LogEndLineText(), LogStartLineText(), "second", LogEndLineText()});

    TLogger logger(path);
    std::filesystem::remove(path);
    // The entry opens the path anew and so lands in a fresh file; the start line went with the
    // removed one.
    logger.LogEntry("again");
    ExpectLines(ReadFileBytes(path), {"again"});
}

TEST(Logger, WritesLineBreaksUnchanged)
{
    TTempDir dir;
    const std::string path = dir.File("app.log");
    TLogger logger(path);
    logger.LogEntry("one\r\nLine: 2\r\nthree");
    const std::string bytes = ReadFileBytes(path);
    // The "] " ties "one" to the stamp, while the lines after it must follow without a stamp of
    // their own.
    EXPECT_NE(std::string::npos, bytes.find("] one\r\nLine: 2\r\nthree\r\n"));
}

TEST(Logger, ReportsFileErrorsAndStaysUsable)
{
    TTempDir dir;
    EXPECT_THROW_MSG(TLogger{dir.File("missing/app.log")}, "EInOutError", "Invalid filename");
    WriteFileBytes(dir.File("plain"), "x");
    EXPECT_THROW_MSG(TLogger{dir.File("plain/app.log")}, "EInOutError", "Invalid filename");

    const std::string path = dir.File("app.log");
    TLogger logger(path);
    {
        // The inner scope takes the flag off again before "after" is written.
        TImmutableFile frozen(path);
        if (!frozen.Ok())
            GTEST_SKIP() << "chattr +i is not available on this file system";
        try {
            logger.LogEntry("refused");
            ADD_FAILURE() << "no exception";
        } catch (const EInOutError& e) {
            EXPECT_EQ("File access denied", e.Message());
            EXPECT_EQ(EPERM, e.ErrorCode());
        }
        EXPECT_THROW_MSG(TLogger{path}, "EInOutError", "File access denied");
    }
    logger.LogEntry("after");
    ExpectLines(ReadFileBytes(path), {LogStartLineText(), "after"});
}

TEST(Logger, FailsAtOnceWhileAnotherProgramHoldsTheLock)
{
    TTempDir dir;
    const std::string path = dir.File("app.log");
    TLogger logger(path);

    // ready tells the parent whether the child got the lock; release keeps the child, and with it
    // the lock, alive until the parent has tried to write.
    int ready[2], release[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(release));
    // fcntl locks belong to a process and do not conflict within it, so the holder has to be a
    // second process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        // Start and length stay zero, which locks the whole file however far it grows.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char ok = (fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        // _exit skips destructors, so the child's copies of dir and logger do not act on the
        // parent's files.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(1, read(ready[0], &ok, 1));
    ASSERT_EQ('y', ok);
    try {
        logger.LogEntry("blocked");
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ("I/O error " + std::to_string(EAGAIN), e.Message());
    }
    (void)!write(release[1], "x", 1);
    int status = 0;
    // The lock goes when the child ends, so the next entry must wait for that.
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
    logger.LogEntry("free again");
    ExpectLines(ReadFileBytes(path), {LogStartLineText(), "free again"});
}

TEST(Logger, FreeLoggerReleasesTheWriterWhenTheEndLineFails)
{
    TTempDir dir;
    const std::string path = dir.File("app.log");
    auto logger = std::make_unique<TLogger>(path);
    std::filesystem::remove(path);
    std::filesystem::create_directory(path); // a folder in its place: the open fails
    EXPECT_THROW_MSG(FreeLogger(logger), "EInOutError", "I/O error " + std::to_string(EISDIR));
    // The pointer is emptied even though writing the end line threw.
    EXPECT_EQ(nullptr, logger);
}
