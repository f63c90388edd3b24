// A terminal that takes the screen's bytes late: the run goes on with the
// report and the comparison meanwhile, well ahead of what the terminal has
// been sent, and once the terminal reads again everything drawn arrives and
// the run ends as it always does.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/detached_run.h"

namespace kolla::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int pairs = 4000;
// The part of a screen's bytes that goes to the terminal in one piece.
constexpr std::size_t pieceBytes = 8 * 1024;

std::string lines(char variant)
{
    std::string text;
    char line[64];
    for (int number = 1; number <= pairs; ++number) {
        std::snprintf(line, sizeof line, "line %05d of the %c file, forty bytes\r\n", number, variant);
        text += line;
    }
    return text;
}

std::size_t occurrences(std::string_view text, std::string_view word)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

// The process state letter: R, S, T for stopped, Z once it has ended.
char processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t nameEnd = line.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? '?' : line[nameEnd + 2];
}

// Everything the pseudo terminal holds now, without waiting for more.
std::string readWaiting(int master)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

class SlowTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory.write("a.txt", lines('a'));
        directory.write("b.txt", lines('b'));
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const winsize size{25, 80, 0, 0};
        ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
        ASSERT_EQ(::tcgetattr(master, &found), 0);
        const std::string slave = ::ptsname(master);
        const std::string binary = KOLLA_BINARY;
        const std::string place = directory.path().string();
        std::vector<char*> argv{const_cast<char*>(binary.c_str()), const_cast<char*>("a.txt"),
            const_cast<char*>("b.txt"), nullptr};
        std::vector<char*> environment{const_cast<char*>("TERM=xterm"), const_cast<char*>("LC_ALL=C.UTF-8"), nullptr};
        // The program's own session, the pseudo terminal its controlling terminal.
        program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            ::setsid();
            takeDefaultSignals();
            const int terminal = ::open(slave.c_str(), O_RDWR);
            const int null = ::open("/dev/null", O_WRONLY);
            if (terminal < 0 || null < 0 || ::chdir(place.c_str()) != 0)
                ::_exit(126);
            ::dup2(terminal, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execve(argv[0], argv.data(), environment.data());
            ::_exit(127);
        }
    }

    void TearDown() override
    {
        if (program > 0 && !ended) {
            ::kill(program, SIGKILL);
            ::waitpid(program, nullptr, 0);
        }
        if (master >= 0)
            ::close(master);
    }

    // Reads until the cursor question has come and answers it.
    void answerCursorQuestion()
    {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (received.find("\x1b[6n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            received += readWaiting(master);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_NE(received.find("\x1b[6n"), std::string::npos) << "the program asks where the cursor is";
        ASSERT_EQ(::write(master, "\x1b[1;1R", 6), 6);
        shown += received;
    }

    std::string report() const { return directory.read("AUSGABE.TXT").value_or(""); }

    // True once the report has stopped growing while the program sleeps: it
    // waits for the terminal.
    bool waitUntilStalled()
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::size_t lastSize = 0;
        int unchanged = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            const std::size_t size = report().size();
            unchanged = size == lastSize && processState(program) == 'S' ? unchanged + 1 : 0;
            lastSize = size;
            if (unchanged == 10)
                return true;
        }
        return false;
    }

    TemporaryDirectory directory;
    int master = -1;
    termios found{};
    pid_t program = -1;
    bool ended = false;
    std::string shown;
};

TEST_F(SlowTerminal, ReportGoesOnWhileTheTerminalHasNotTakenTheScreen)
{
    answerCursorQuestion();
    ASSERT_TRUE(waitUntilStalled()) << "with no one reading, the program waits for the terminal at last";

    // Stopped, the program adds nothing while the terminal's bytes are read.
    const std::size_t reported = occurrences(report(), "A.TXT: ");
    ASSERT_EQ(::kill(program, SIGSTOP), 0);
    shown += readWaiting(master);
    const std::size_t taken = occurrences(shown, "A.TXT: ");
    const std::size_t pairBytes = (" 1234  A.TXT: " + std::string(36, 'x') + "\r\n").size() * 2;
    EXPECT_GT(reported, taken + 2 * pieceBytes / pairBytes)
        << "the report runs ahead of the terminal by more than a piece of the screen";
    EXPECT_LT(reported, static_cast<std::size_t>(pairs)) << "the gathered screen bytes are bounded";

    // Read again, the terminal gets everything and the run ends as usual.
    ASSERT_EQ(::kill(program, SIGCONT), 0);
    int status = 0;
    while (::waitpid(program, &status, WNOHANG) == 0) {
        shown += readWaiting(master);
        std::this_thread::sleep_for(1ms);
    }
    ended = true;
    shown += readWaiting(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(occurrences(report(), "A.TXT: "), static_cast<std::size_t>(pairs));
    char last[64];
    std::snprintf(last, sizeof last, " %d  B.TXT: line %05d of the b file, forty bytes", pairs, pairs);
    EXPECT_NE(shown.find(last), std::string::npos) << "the last pair reached the terminal";
    EXPECT_NE(shown.find("Ende des Kollatiers!"), std::string::npos);
}

// A terminal that reads nothing at all cannot hold an end: each signal
// that ends the run at once does so with the terminal still stalled, its
// modes given back, and what it reads once it reads again ends with the
// bytes that show the cursor.
struct StalledEnd {
    const char* name;
    std::vector<int> signals;

    friend std::ostream& operator<<(std::ostream& stream, const StalledEnd& end) { return stream << end.name; }
};

class StalledTerminal : public SlowTerminal, public ::testing::WithParamInterface<StalledEnd> {};

TEST_P(StalledTerminal, SignalEndsTheRunWithTheModesGivenBack)
{
    answerCursorQuestion();
    ASSERT_TRUE(waitUntilStalled());

    for (const int signal : GetParam().signals) {
        ASSERT_EQ(::kill(program, signal), 0);
        std::this_thread::sleep_for(50ms);
    }
    // Far beyond the end's own bound; without one the program waits for as
    // long as the terminal reads nothing.
    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((done = ::waitpid(program, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(done, program) << "the run ended while the terminal read nothing";
    ended = true;

    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signals.back());
    termios after{};
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_lflag, found.c_lflag) << "echo and line editing as found";
    EXPECT_EQ(after.c_iflag, found.c_iflag) << "flow control as found";
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    const std::string late = readWaiting(master);
    EXPECT_TRUE(late.ends_with("\x1b[?25h")) << "the cursor shown again at last";
    EXPECT_NE(late.find("\x1b[?7h"), std::string::npos) << "autowrap on again";
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminal,
    ::testing::Values(StalledEnd{"Terminate", {SIGTERM}}, StalledEnd{"Hangup", {SIGHUP}}, StalledEnd{"Quit", {SIGQUIT}},
        StalledEnd{"SecondInterrupt", {SIGINT, SIGINT}}),
    [](const ::testing::TestParamInfo<StalledEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolla::e2e
