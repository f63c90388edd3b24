// Whether standard error shows on the screen's terminal, asked of the real
// host in a child process that has a pseudo-terminal of its own as its
// controlling terminal.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/linux/standard_streams_linux.h"
#include "support/environment_variable.h"

namespace kolla::platform {
namespace {

enum class ErrorStream { controllingTerminal, controllingTerminalInBackground, otherTerminal, pipe };

// The answer in a fresh session whose controlling terminal is a new
// pseudo-terminal, with descriptor 2 as the case says; nothing when the
// session cannot be made here.
std::optional<bool> answerWith(ErrorStream stream)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        const auto makeTerminal = [](int flags) {
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
                ::_exit(3);
            const int terminal = ::open(::ptsname(master), O_RDWR | flags);
            if (terminal < 0)
                ::_exit(3);
            return terminal;
        };
        if (::setsid() < 0)
            ::_exit(3);
        // The first terminal a session leader opens becomes its controlling one.
        const int controlling = makeTerminal(0);
        if (::ioctl(controlling, TIOCSCTTY, 0) != 0)
            ::_exit(3);
        int error = controlling;
        if (stream == ErrorStream::otherTerminal)
            error = makeTerminal(O_NOCTTY);
        int pipeEnds[2];
        if (stream == ErrorStream::pipe) {
            if (::pipe(pipeEnds) != 0)
                ::_exit(3);
            error = pipeEnds[1];
        }
        if (::dup2(error, STDERR_FILENO) < 0)
            ::_exit(3);
        if (stream == ErrorStream::controllingTerminalInBackground) {
            // A process group of its own, while the leader's stays in front.
            const pid_t member = ::fork();
            if (member == 0) {
                if (::setpgid(0, 0) != 0)
                    ::_exit(3);
                ::_exit(LinuxStandardStreams{}.errorShowsOnScreen() ? 1 : 0);
            }
            int status = 0;
            ::waitpid(member, &status, 0);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
        }
        ::_exit(LinuxStandardStreams{}.errorShowsOnScreen() ? 1 : 0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 1;
}

TEST(LinuxStandardStreams, ErrorShowsOnScreenOnlyOnTheForegroundControllingTerminal)
{
    struct Case {
        const char* name;
        ErrorStream stream;
        bool onScreen;
    };
    const Case cases[] = {
        {"the controlling terminal", ErrorStream::controllingTerminal, true},
        {"the controlling terminal, from the background", ErrorStream::controllingTerminalInBackground, false},
        {"another terminal", ErrorStream::otherTerminal, false},
        {"a pipe", ErrorStream::pipe, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const std::optional<bool> answer = answerWith(entry.stream);
        if (!answer)
            GTEST_SKIP() << "no session with a pseudo-terminal can be made here";
        EXPECT_EQ(*answer, entry.onScreen);
    }
}

// The reader of standard error takes the bytes by the locale that the
// environment names, UTF-8 by its strict rule; a name of no installed
// locale counts as the C locale.
TEST(LinuxStandardStreams, ReaderTakesCharactersByTheLocalesSet)
{
    struct Case {
        const char* locale;
        std::string bytes;
        ErrorCharacter character;
    };
    const Case cases[] = {
        {"C.UTF-8", "a", {1, false}},
        {"C.UTF-8", "\xc3\xbcx", {2, false}},
        {"C.UTF-8", "\xc2\x85", {2, true}},
        {"C.UTF-8", "\x1b[", {1, true}},
        {"C.UTF-8", "\x7f", {1, true}},
        {"C.UTF-8", "\x9a", {0, false}},
        {"C.UTF-8", "\xc3", {0, false}},
        // Forms that the C library's reader takes and UTF-8 has not: of five
        // and six bytes, above U+10FFFF, a surrogate.
        {"C.UTF-8", "\xf8\x9b\x9b\x9b\x9b", {0, false}},
        {"C.UTF-8", "\xfc\x9b\x9b\x9b\x9b\x9b", {0, false}},
        {"C.UTF-8", "\xf4\x90\x80\x80", {0, false}},
        {"C.UTF-8", "\xed\xa0\x80", {0, false}},
        {"C.UTF-8", "\xf4\x8f\xbf\xbd", {4, false}},
        {"C", "a", {1, false}},
        {"C", "\n", {1, true}},
        {"C", "\xc3\xbc", {0, false}},
        {"xx_XX.UTF-8", "\xc3\xbc", {0, false}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(
            std::string(entry.locale) + ", byte " + std::to_string(static_cast<unsigned char>(entry.bytes[0])));
        const testing::EnvironmentVariable locale("LC_ALL", entry.locale);
        LinuxStandardStreams streams;
        EXPECT_EQ(streams.errorCharacterAt(entry.bytes), entry.character);
    }
}

}  // namespace
}  // namespace kolla::platform
