#include "e2e/typed_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

namespace kolla::e2e {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The stand-in shell's reports on its pipe.
struct Report {
    enum Kind : int { ready, exited, signalled, stopped } kind;
    int value;
};

[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// The fields `stty -g` prints.
std::string sttyFields(const termios& modes)
{
    char field[16];
    std::snprintf(field, sizeof field, "%x:%x:%x:%x", modes.c_iflag, modes.c_oflag, modes.c_cflag, modes.c_lflag);
    std::string fields = field;
    for (const cc_t character : modes.c_cc) {
        std::snprintf(field, sizeof field, ":%x", character);
        fields += field;
    }
    return fields;
}

// What a line editor reads with: no line editing, no echo, no signal keys,
// and, as readline and zle have it, no conversion of CR: keys that reach the
// line discipline only after the switch keep their CR.
termios editorModes(termios modes, cc_t minimum)
{
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    modes.c_cc[VMIN] = minimum;
    modes.c_cc[VTIME] = 0;
    return modes;
}

void setModes(int terminal, const termios& modes)
{
    if (::tcsetattr(terminal, TCSANOW, &modes) != 0)
        fail("tcsetattr");
}

termios modesOf(int terminal)
{
    termios modes{};
    if (::tcgetattr(terminal, &modes) != 0)
        fail("tcgetattr");
    return modes;
}

// Blocking, ends at end of file.
bool readWhole(int descriptor, void* into, std::size_t size)
{
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t count = ::read(descriptor, bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

void writeReport(int descriptor, Report report)
{
    if (::write(descriptor, &report, sizeof report) != static_cast<ssize_t>(sizeof report))
        ::_exit(119);
}

// The stand-in shell, in the child: session leader of the terminal, the
// command in a foreground process group of its own that waits for the go
// byte before it execs. Reports the command's process id, then each change
// of its state; a stopped command is killed, as nobody will continue it.
[[noreturn]] void standInShell(const std::string& slaveName, const TypedCommand& command, int go, int reports,
    int control, const std::vector<std::string>& environment)
{
    if (::setsid() < 0)
        ::_exit(120);
    const int terminal = ::open(slaveName.c_str(), O_RDWR);
    if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0)
        ::_exit(121);
    for (const int ignored : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT})
        ::signal(ignored, SIG_IGN);
    const pid_t child = ::fork();
    if (child < 0)
        ::_exit(122);
    if (child == 0) {
        ::setpgid(0, 0);
        for (const int ignored : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT})
            ::signal(ignored, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (::dup2(terminal, 0) < 0 || ::dup2(terminal, 1) < 0 || ::dup2(terminal, 2) < 0 ||
            ::chdir(command.directory.c_str()) != 0)
            ::_exit(123);
        std::vector<char*> argv;
        for (const std::string& word : command.arguments)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        char byte = 0;
        if (!readWhole(go, &byte, 1))
            ::_exit(124);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(child, child);
    if (::tcsetpgrp(terminal, child) != 0)
        ::_exit(125);
    writeReport(reports, {Report::ready, child});
    for (;;) {
        int status = 0;
        const pid_t changed = ::waitpid(child, &status, WUNTRACED);
        if (changed < 0 && errno == EINTR)
            continue;
        if (changed < 0)
            ::_exit(126);
        if (WIFSTOPPED(status)) {
            writeReport(reports, {Report::stopped, WSTOPSIG(status)});
            ::kill(child, SIGKILL);
            continue;
        }
        writeReport(reports,
            WIFEXITED(status) ? Report{Report::exited, WEXITSTATUS(status)}
                              : Report{Report::signalled, WTERMSIG(status)});
        break;
    }
    ::tcsetpgrp(terminal, ::getpgrp());
    char byte = 0;
    while (readWhole(control, &byte, 1)) {}
    ::_exit(0);
}

class Pipe {
public:
    Pipe()
    {
        if (::pipe2(ends_.data(), O_CLOEXEC) != 0)
            fail("pipe2");
    }
    ~Pipe()
    {
        closeReading();
        closeWriting();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int reading() const { return ends_[0]; }
    int writing() const { return ends_[1]; }
    void closeReading() { closeEnd(0); }
    void closeWriting() { closeEnd(1); }

private:
    void closeEnd(std::size_t end)
    {
        if (ends_[end] >= 0)
            ::close(ends_[end]);
        ends_[end] = -1;
    }
    std::array<int, 2> ends_{-1, -1};
};

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return descriptor_; }
    void reset(int descriptor = -1)
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = descriptor;
    }

private:
    int descriptor_;
};

// The stand-in shell and its command, killed if the run is left early.
class Processes {
public:
    ~Processes()
    {
        if (command > 0 && !commandEnded)
            ::kill(command, SIGKILL);
        if (shell > 0) {
            ::kill(shell, SIGKILL);
            while (::waitpid(shell, nullptr, 0) < 0 && errno == EINTR) {}
        }
    }

    pid_t shell = -1;
    pid_t command = -1;
    bool commandEnded = false;
};

// The master end of the terminal, with everything the terminal is sent.
class Master {
public:
    Master() : descriptor_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        if (descriptor_.get() < 0 || ::grantpt(descriptor_.get()) != 0 || ::unlockpt(descriptor_.get()) != 0)
            fail("posix_openpt");
        const winsize size{25, 80, 0, 0};
        if (::ioctl(descriptor_.get(), TIOCSWINSZ, &size) != 0)
            fail("TIOCSWINSZ");
    }

    int get() const { return descriptor_.get(); }

    // Takes what the terminal has been sent; true when there was anything.
    bool drain()
    {
        bool any = false;
        std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t count = ::read(descriptor_.get(), buffer.data(), buffer.size());
            if (count <= 0)
                return any;
            shown.append(buffer.data(), static_cast<std::size_t>(count));
            any = true;
        }
    }

    // Types the bytes; what is sent meanwhile is taken, so that an echo
    // cannot hold the typing up.
    void type(std::string_view bytes)
    {
        const auto deadline = Clock::now() + 10s;
        while (!bytes.empty()) {
            const ssize_t count = ::write(descriptor_.get(), bytes.data(), bytes.size());
            if (count > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno != EAGAIN && errno != EINTR)
                fail("write to the terminal");
            if (Clock::now() > deadline)
                throw std::runtime_error("the terminal takes no more keys");
            drain();
            pollfd writable{descriptor_.get(), POLLOUT, 0};
            ::poll(&writable, 1, 5);
        }
    }

    std::string shown;

private:
    Descriptor descriptor_;
};

std::vector<std::string> commandEnvironment()
{
    const char* path = std::getenv("PATH");
    // PS1 and HISTFILE for the interactive shells: a short prompt, no history file.
    return {"TERM=xterm", "LC_ALL=C.UTF-8", std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"), "PS1=$ ",
        "HISTFILE=/dev/null"};
}

}  // namespace

TypedOutcome runTyped(const TypedCommand& command, const TypingScript& script, Milliseconds questionAt)
{
    Master master;
    const std::string slaveName = ::ptsname(master.get());
    const Descriptor slave(::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (slave.get() < 0)
        fail("open " + slaveName);
    // The terminal's own modes, as a shell gives them to a command.
    const termios found = modesOf(slave.get());

    Pipe go;
    Pipe reports;
    Pipe control;
    const std::vector<std::string> environment = commandEnvironment();
    Processes processes;
    processes.shell = ::fork();
    if (processes.shell < 0)
        fail("fork");
    if (processes.shell == 0)
        standInShell(slaveName, command, go.reading(), reports.writing(), control.reading(), environment);
    go.closeReading();
    reports.closeWriting();
    control.closeReading();

    Report report{};
    if (!readWhole(reports.reading(), &report, sizeof report) || report.kind != Report::ready)
        throw std::runtime_error("the stand-in shell did not start the command");
    processes.command = report.value;

    // The line editor reads the Enter alone; what came with it stays queued
    // when the command is given the terminal's modes.
    if (!command.shell) {
        setModes(slave.get(), editorModes(found, 1));
        master.type("\r" + script.withTheEnter);
        const auto enterDeadline = Clock::now() + 10s;
        char enter = 0;
        while (::read(slave.get(), &enter, 1) != 1) {
            if (Clock::now() > enterDeadline)
                throw std::runtime_error("the Enter never reached the line editor");
            pollfd readable{slave.get(), POLLIN, 0};
            ::poll(&readable, 1, 10);
        }
        setModes(slave.get(), found);
    }

    // Keys typed now sit in the queue once the line discipline has taken
    // them, which their echo shows; a key that echoes nothing (Ctrl+D on an
    // empty line) is given the time.
    if (!script.beforeTheStart.empty()) {
        master.type(script.beforeTheStart);
        const auto typed = Clock::now();
        auto lastEcho = typed;
        bool echoed = false;
        while (Clock::now() < typed + 5s) {
            if (master.drain()) {
                echoed = true;
                lastEcho = Clock::now();
            }
            if (Clock::now() - lastEcho > (echoed ? 100ms : 300ms))
                break;
            std::this_thread::sleep_for(2ms);
        }
    }

    TypedOutcome outcome;
    outcome.modesBefore = sttyFields(modesOf(slave.get()));
    if (::write(go.writing(), "g", 1) != 1)
        fail("go");
    const auto start = Clock::now();
    go.closeWriting();
    if (command.shell)
        master.type(script.withTheEnter);

    std::optional<Clock::time_point> question;
    std::size_t searchedTo = 0;
    Descriptor fifo(-1);
    bool fifoDone = !command.fifo;
    std::vector<bool> done(script.steps.size(), false);
    bool ended = false;
    // A command still running well after the script's last step is ended by
    // the test, and said to be so.
    auto scriptDone = start + script.runFor;
    bool killed = false;
    const auto limit = start + 60s;
    for (;;) {
        const auto now = Clock::now();
        if (now > limit)
            throw std::runtime_error("the run did not end within 60 s; it ended: " + outcome.end);
        master.drain();
        if (!question) {
            if (master.shown.find("\x1b[6n", searchedTo) != std::string::npos)
                question = now;
            searchedTo = master.shown.size() < 3 ? 0 : master.shown.size() - 3;
        }
        const auto anchor = question && *question < start + questionAt ? *question : start + questionAt;
        bool pending = false;
        for (std::size_t index = 0; index < script.steps.size(); ++index) {
            if (done[index])
                continue;
            const TypedStep& step = script.steps[index];
            if (step.kind == TypedStep::Kind::answer && !question) {
                pending = pending || !ended;
                continue;
            }
            const auto due = step.kind == TypedStep::Kind::keys ? start + step.at
                : step.kind == TypedStep::Kind::answer          ? *question + step.at
                                                                : anchor + step.at;
            if (now < due) {
                pending = true;
                continue;
            }
            if (step.kind == TypedStep::Kind::signalAfterQuestion) {
                if (!ended)
                    ::kill(processes.command, step.signal);
            } else {
                master.type(step.bytes);
            }
            done[index] = true;
            scriptDone = std::max(scriptDone, now);
        }
        // A command that has ended holds the FIFO open no more.
        fifoDone = fifoDone || ended;
        if (!fifoDone) {
            if (fifo.get() < 0)
                fifo.reset(::open(command.fifo->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            if (fifo.get() >= 0 && now >= start + script.runFor) {
                fifo.reset();
                fifoDone = true;
            }
        }
        pollfd waiting[2] = {{master.get(), POLLIN, 0}, {reports.reading(), POLLIN, 0}};
        ::poll(waiting, 2, 2);
        if ((waiting[1].revents & (POLLIN | POLLHUP)) != 0 && !ended) {
            if (!readWhole(reports.reading(), &report, sizeof report))
                throw std::runtime_error("the stand-in shell lost its command");
            if (report.kind == Report::stopped) {
                outcome.end = "stopped " + std::to_string(report.value);
            } else {
                if (outcome.end.empty())
                    outcome.end = (report.kind == Report::exited ? "exit " : "signal ") + std::to_string(report.value);
                ended = true;
                processes.commandEnded = true;
            }
        }
        if (ended && !pending && fifoDone)
            break;
        if (!ended && !pending && fifoDone && !killed && now > scriptDone + 10s) {
            ::kill(processes.command, SIGKILL);
            killed = true;
            outcome.end = "still running 10 s after the script";
        }
    }
    outcome.asked = question.has_value();
    outcome.questionAt = std::chrono::duration_cast<Milliseconds>(
        (question && *question < start + questionAt ? *question : start + questionAt) - start);
    // The shell has the terminal again: the modes first, then what waits.
    outcome.modesAfter = sttyFields(modesOf(slave.get()));
    setModes(slave.get(), editorModes(found, 0));
    const auto readLimit = Clock::now() + 10s;
    for (;;) {
        pollfd readable{slave.get(), POLLIN, 0};
        if (::poll(&readable, 1, 200) <= 0 || Clock::now() > readLimit)
            break;
        std::array<char, 4096> buffer{};
        const ssize_t count = ::read(slave.get(), buffer.data(), buffer.size());
        if (count <= 0)
            break;
        outcome.shellGets.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return outcome;
}

}  // namespace kolla::e2e
