// Crash logs written by child processes that raise fatal signals or let exceptions escape,
// and the stack trace on its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "crashlog.h"
#include "stacktrace.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Runs body in a forked child whose standard error goes to stderrPath; returns the exit
// status (128 + signal when killed), or -1 when the child had to be killed after 20 s.
int runChild(const std::function<void()>& body, const std::string& stderrPath)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Truncating gives each child a fresh error file, even when several children of one test
        // use the same path.
        const int fd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
        body();
        // Skips the exit handlers and the unflushed stream buffers copied from the parent, which
        // would otherwise run or be written a second time.
        _exit(0);
    }
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
        // Polls without blocking, so that a child that hangs can be killed. A child killed by
        // signal 11 yields 128 + 11 = 139.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Status 1 tells the tests that the writer returned and the handler finished; a child killed by
// the signal itself would give 128 or more.
void fatalSignalHandler(int signal)
{
    orvu::write_crashlog_signal(signal);
    _exit(1);
}

void installSignalHandler(int signal)
{
    // With no flags set, the signal stays blocked while its own handler runs, and a different
    // signal can still interrupt it.
    struct sigaction action = {};
    action.sa_handler = fatalSignalHandler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// A terminate handler must not return, so it ends the process with the same status 1 as the signal
// handler.
void terminateHandler()
{
    orvu::write_crashlog_exception();
    _exit(1);
}

QStringList crashLogs(const QString& folder, const QString& root)
{
    return QDir(folder).entryList({root + "_*.log"}, QDir::Files);
}

// Formats the local time in the same pattern as the log names, shifted by offset seconds, so that
// a test can predict the name of a log.
std::string localStampNow(time_t offset = 0)
{
    const time_t now = time(nullptr) + offset;
    struct tm local;
    localtime_r(&now, &local);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &local);
    return text;
}

time_t parseLocalStamp(const std::string& stamp)
{
    struct tm local = {};
    if (!strptime(stamp.c_str(), "%Y-%m-%dT%H-%M-%S", &local))
        return 0;
    // Lets mktime work out whether daylight saving applies. A fixed 0 would put summer stamps off
    // by an hour and break the 60 s check.
    local.tm_isdst = -1;
    return mktime(&local);
}

class CrashLog : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }
    std::string dir() const { return mDir.path().toStdString(); }
    std::string stderrPath() const { return dir() + "/stderr.txt"; }
    QTemporaryDir mDir;
};

} // namespace

TEST_F(CrashLog, FatalSignalWritesTheLogAndTellsWhereItWent)
{
    const std::string folder = dir() + "//logs/crash"; // doubled separator, missing folders
    const int status = runChild(
        [&] {
            orvu::setup_crashlog_path(folder, "unit_crash");
            installSignalHandler(SIGSEGV);
            raise(SIGSEGV);
        },
        stderrPath());
    EXPECT_EQ(status, 1);

    // A single slash here, although the folder was given with two: the path named in the message
    // on standard error must be the tidied one.
    const QString logFolder = QString::fromStdString(dir() + "/logs/crash");
    const QStringList logs = crashLogs(logFolder, "unit_crash");
    ASSERT_EQ(logs.size(), 1);
    const std::string name = logs.first().toStdString();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match,
                                 std::regex(R"(unit_crash_(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d)\.log)")));
    const std::string stamp = match[1];
    EXPECT_LT(std::abs(difftime(time(nullptr), parseLocalStamp(stamp))), 60.0)
        << "the time stamp is local time";

    const std::string path = logFolder.toStdString() + "/" + name;
    const std::string log = readFile(path);
    // The stamp inside the log must equal the one in its name, so both have to come from one
    // reading of the clock.
    const std::string expectedStart = "crash time: " + stamp + "\nhost name: ";
    EXPECT_EQ(log.compare(0, expectedStart.size(), expectedStart), 0) << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\nos name: .*\nkernel name: .*\nkernel version: .*\ncpu arch: .*\n"
                        "cpu num: \\d+\n\ncrash due to signal: SIGSEGV\\(11\\)\n\nstack trace:\n")))
        << log;
    // Frame lines: index, address right-aligned in 18 columns, symbol + offset or the
    // platform's text; inside a signal handler names stay mangled.
    const std::string trace = log.substr(log.find("stack trace:\n") + 13);
    // 13 is the length of "stack trace:\n", so the text begins at the first frame.
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(std::regex_search(trace, std::regex("^0   +0x[0-9a-f]+ ")));
    EXPECT_TRUE(std::regex_search(trace, std::regex(R"(\n1  +0x[0-9a-f]+ \S)")));
    // The start of a mangled C++ name in namespace orvu: 4 is the length of "orvu".
    EXPECT_NE(trace.find("_ZN4orvu"), std::string::npos) << trace;

    EXPECT_EQ(readFile(stderrPath()), "the application has crashed, log written to:\n  " + path +
                                          "\n");
}

TEST_F(CrashLog, SignalLinesByNumber)
{
    // These numbers go straight to the writer without raising the signal. 16 and 30 cover the case
    // where the log shows the bare number with no name.
    const struct
    {
        int signal;
        const char* line;
    } cases[] = {
        {11, "crash due to signal: SIGSEGV(11)\n\n"}, {6, "crash due to signal: SIGABRT(6)\n\n"},
        {31, "crash due to signal: SIGSYS(31)\n\n"},  {16, "crash due to signal: 16\n\n"},
        {30, "crash due to signal: 30\n\n"},
    };
    for (const auto& c : cases) {
        // Log names differ by the second, so a folder for each case keeps the count at exactly
        // one.
        const std::string folder = dir() + "/signal" + std::to_string(c.signal);
        EXPECT_EQ(runChild(
                      [&] {
                          orvu::setup_crashlog_path(folder, "s");
                          orvu::write_crashlog_signal(c.signal);
                          _exit(1);
                      },
                      stderrPath()),
                  1);
        const QStringList logs = crashLogs(QString::fromStdString(folder), "s");
        ASSERT_EQ(logs.size(), 1) << c.signal;
        const std::string log = readFile(folder + "/" + logs.first().toStdString());
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    EXPECT_STREQ(orvu::_signal_text(29), "SIGPOLL");
    EXPECT_STREQ(orvu::_signal_text(0), "unknown");
}

TEST_F(CrashLog, EscapingExceptions)
{
    const struct
    {
        const char* name;
        std::function<void()> crash;
        // The type is printed in its mangled form: St stands for std:: and 13 is the length of
        // "runtime_error". An int has neither a type line nor a reason, and a call with no
        // exception in flight reports an unknown reason.
        const char* expected;
    } cases[] = {
        {"runtime", []() noexcept(false) { throw std::runtime_error("disk on fire"); },
         "crash due to exception:\n  type: St13runtime_error\n  reason: disk on fire\n\n"},
        {"integer", []() noexcept(false) { throw 42; }, "crash due to unknown exception\n\n"},
        {"none", [] { orvu::write_crashlog_exception(); _exit(1); }, "crash due to unknown reason\n\n"},
    };
    for (const auto& c : cases) {
        const std::string folder = dir() + "/" + c.name;
        EXPECT_EQ(runChild(
                      [&] {
                          orvu::setup_crashlog_path(folder, "ex");
                          // Set in the child, so the parent's own terminate handler is untouched.
                          std::set_terminate(terminateHandler);
                          // Escapes through a noexcept frame: terminate, as when nothing
                          // catches it (the test framework's own handler would otherwise).
                          [&]() noexcept { c.crash(); }();
                      },
                      stderrPath()),
                  1)
            << c.name;
        const QStringList logs = crashLogs(QString::fromStdString(folder), "ex");
        ASSERT_EQ(logs.size(), 1) << c.name;
        const std::string log = readFile(folder + "/" + logs.first().toStdString());
        const size_t at = log.find(c.expected);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find("crash due to signal"), std::string::npos);
        // Outside a signal handler the trace is demangled.
        EXPECT_NE(log.find("stack trace:\n", at), std::string::npos);
        EXPECT_NE(log.find("orvu::write_crashlog"), std::string::npos) << log;
    }
}

TEST_F(CrashLog, WithoutSetUpTheReportGoesToStandardError)
{
    EXPECT_EQ(runChild(
                  [] {
                      orvu::write_crashlog_signal(SIGBUS);
                      _exit(1);
                  },
                  stderrPath()),
              1);
    const std::string report = readFile(stderrPath());
    // Without set-up there is no stored time or host text, so the time is blank and the signal
    // line follows directly. rfind with position 0 matches at the very start of the report and
    // nowhere else.
    EXPECT_EQ(report.rfind("crash time: \ncrash due to signal: SIGBUS(7)\n\nstack trace:\n", 0), 0u)
        << report;
    EXPECT_EQ(report.find("log written to"), std::string::npos);
}

TEST_F(CrashLog, UnopenableFileWritesNothingAndStillEnds)
{
    const std::string folder = dir() + "/gone";
    EXPECT_EQ(runChild(
                  [&] {
                      orvu::setup_crashlog_path(folder, "g");
                      // Removing the folder after set-up makes the open fail. The writer must
                      // neither recreate it nor claim on standard error that a log was written,
                      // and the handler still has to reach its _exit(1).
                      rmdir(folder.c_str());
                      installSignalHandler(SIGSEGV);
                      raise(SIGSEGV);
                  },
                  stderrPath()),
              1);
    EXPECT_EQ(readFile(stderrPath()), "");
    EXPECT_FALSE(QDir(QString::fromStdString(folder)).exists());
}

TEST_F(CrashLog, LongPrefixStillEndsInLog)
{
    // A regular file in the way: the folder cannot be created, the prefix is kept anyway.
    std::ofstream(dir() + "/file") << "x";
    // Builds a prefix of exactly 4080 characters. A full stamp of 19 and ".log" would make 4103,
    // more than the 4095 allowed, so the stamp is cut to 11 characters: 4080 + 11 + 4 = 4095, with
    // ".log" starting at 4091.
    std::string folder = dir() + "/file/";
    while (folder.size() + std::string("/r_").size() < 4080)
        folder += 'a';
    ASSERT_EQ((folder + "/r_").size(), 4080u);
    EXPECT_EQ(runChild(
                  [&] {
                      orvu::setup_crashlog_path(folder, "r");
                      // Separate statuses tell the outcomes apart: 3 for a prefix of the wrong
                      // length, 2 for a wrong final path and 1 for success.
                      if (std::strlen(orvu::get_crashlog_path()) != 4080)
                          _exit(3);
                      orvu::write_crashlog_signal(SIGSEGV);
                      const std::string path = orvu::get_crashlog_path();
                      _exit(path.size() == 4095 && path.compare(4091, 4, ".log") == 0 ? 1 : 2);
                  },
                  stderrPath()),
              1);
    EXPECT_NE(readFile(stderrPath()).find("[err] in orvu_setup_crashlog_path() could not "
                                          "fs::create_directories() for: "),
              std::string::npos);
}

TEST_F(CrashLog, CrashInsideTheCrashWriterStillEndsTheProcess)
{
    // The crash file is a FIFO without a reader, so the writer blocks in open(); the alarm
    // then "crashes" inside it and its handler enters the writer a second time.
    const std::string folder = dir() + "/nested";
    const int status = runChild(
        [&] {
            orvu::setup_crashlog_path(folder, "n");
            // The log name depends on the second in which the writer starts. Five FIFOs cover that
            // second and the next four, so a slow start still meets one.
            for (time_t offset = 0; offset < 5; ++offset)
                mkfifo((folder + "/n_" + localStampNow(offset) + ".log").c_str(), 0600);
            installSignalHandler(SIGALRM);
            alarm(1);
            orvu::write_crashlog_signal(SIGSEGV);
            _exit(7); // not reached
        },
        stderrPath());
    // A result of -1 would mean that the second entry hung until the 20 s limit, and 7 that the
    // first call returned.
    EXPECT_EQ(status, 1);
}

// External linkage, so that the symbol lookup can name it.
__attribute__((noinline)) void deepTrace(int depth, char* buffer, int size, unsigned frames)
{
    // Builds a call chain deeper than the frame limit, so that the trace is certain to be cut.
    if (depth > 0) {
        deepTrace(depth - 1, buffer, size, frames);
        asm volatile("" ::: "memory"); // keeps the recursion from becoming a loop
        return;
    }
    orvu::stacktrace(buffer, size, frames);
}

TEST(StackTrace, LimitedTraceIsMarkedTruncated)
{
    // The text already in the buffer must survive, because stacktrace appends. The buffer
    // therefore has to hold a terminated string before the call.
    char buffer[8192] = "before\n";
    deepTrace(10, buffer, sizeof buffer, 4);
    const std::string text = buffer;
    EXPECT_EQ(text.rfind("before\nstack trace:\n", 0), 0u) << text;
    // A limit of 4 yields three frames, 0 to 2, and then the marker.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n0 .*\n1 .*\n2 .*\n\\[truncated\\]\n$")))
        << text;
    EXPECT_EQ(text.find("\n3 "), std::string::npos);
    EXPECT_NE(text.find("deepTrace"), std::string::npos) << "demangled names: " << text;

    char small[40] = "";
    orvu::stacktrace(small, sizeof small, 63);
    // Output that does not fit is cut at 39 characters, leaving the last of the 40 bytes for the
    // terminator.
    EXPECT_EQ(std::strlen(small), sizeof small - 1);

    FILE* stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    orvu::stacktrace(stream, 63);
    fflush(stream);
    // Switching a stream from writing to reading requires a reposition, which also brings the read
    // back to the first line.
    rewind(stream);
    char line[256] = "";
    ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "stack trace:\n");
    fclose(stream);
}
