/*
 * Runs a program in a desktop terminal window for end-to-end tests, with files in a control
 * directory as the link between the test, a Python driver and a shell wrapper. start() writes the
 * scripts, spawns the driver and waits until the wrapper has recorded the window's size. The
 * wrapper leaves its records one by one and renames the end record into place last, so once
 * waitUntilDone() returns true the modes, unread keys and answers have been written. request() is
 * the live channel to the driver, used to read the screen, resize, type and quit; it throws before
 * a successful spawn.
 */
#include "e2e/terminal_window.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kolla::e2e {

namespace {

using namespace std::chrono_literals;

constexpr const char* python = "/usr/bin/python3";

template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeOut)
{
    // A steady clock keeps the limit right when the system time is changed. The condition is
    // tested before the deadline, so even a limit of zero tests it once, and it is tested again
    // after the last sleep.
    const auto deadline = std::chrono::steady_clock::now() + timeOut;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The value of a DECRQM answer for a private mode: set or reset.
std::optional<bool> modeAnswer(const std::string& answers, const std::string& mode)
{
    // An answer reads ESC [ ? mode ; value $ y. With mode "25" and "\x1b[?25;1$y" the lead ends
    // just before the '1', which gives true. The ';' in the lead keeps a mode from matching a
    // longer number that begins with the same digits.
    const std::string lead = "\x1b[?" + mode + ";";
    const std::size_t at = answers.find(lead);
    if (at == std::string::npos || at + lead.size() >= answers.size())
        return std::nullopt;
    const char value = answers[at + lead.size()];
    if (value == '1' || value == '3')
        return true;
    if (value == '2' || value == '4')
        return false;
    // A value of 0 means that the terminal does not know the mode, which is neither set nor reset.
    return std::nullopt;
}

}  // namespace

const char* windowName(WindowKind kind)
{
    switch (kind) {
    case WindowKind::vte:
        return "vte";
    case WindowKind::kitty:
        return "kitty";
    case WindowKind::alacritty:
        return "alacritty";
    }
    return "?";
}

std::optional<std::string> windowMissing(WindowKind kind)
{
    const std::string command = std::string(python) + " " + KOLLA_TERMINAL_WINDOW + " probe " + windowName(kind);
    std::string output;
    // If popen fails this -1 stays; it is neither 0 nor a normal exit with 77, so the function
    // ends in the throw.
    int status = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, count);
        // The output has been read to its end by now, so the child cannot be stuck on a full pipe
        // while pclose waits for it.
        status = ::pclose(pipe);
    }
    if (status == 0)
        return std::nullopt;
    // Only a missing package is a reason to skip; a driver that cannot run is a failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return output;
    throw std::runtime_error(std::string(python) + " cannot run " + KOLLA_TERMINAL_WINDOW + ": " + output);
}

TerminalWindow::TerminalWindow(WindowKind kind, int columns, int rows) : kind_(kind), columns_(columns), rows_(rows) {}

TerminalWindow::~TerminalWindow()
{
    // Still -1 when start() never ran or the spawn failed: there is no process to end.
    if (driver_ < 0)
        return;
    try {
        request("quit");
    } catch (...) {
        // A window that does not answer any more is ended below.
    }
    int status = 0;
    if (!waitFor([&] { return ::waitpid(driver_, &status, WNOHANG) == driver_; }, 10s)) {
        // The driver, its X server and its terminal form one process group.
        ::kill(-driver_, SIGKILL);
        ::waitpid(driver_, &status, 0);
    }
}

void TerminalWindow::start(const Launch& launch)
{
    const std::filesystem::path& control = control_.path();
    const auto file = [&control](const char* name) { return shellQuoted((control / name).string()); };
    control_.write("program.sh", launchScript(launch, control));

    // stty prints rows first: a window of 80 columns and 24 rows gives "24 80". The driver's
    // arguments below take the columns first.
    const std::string size = std::to_string(rows_) + " " + std::to_string(columns_);
    std::string wrapper = "trap : INT QUIT\n";
    // A window may start at another size and take the one it was asked for
    // a moment later: the program starts once the size has held a while.
    wrapper += "i=0; held=0; while [ $held -lt 20 ] && [ $i -lt 1500 ]; do i=$((i + 1)); sleep 0.01; ";
    // Twenty matches in a row, 10 ms apart, make about 0.2 s; one mismatch starts the count again.
    // After 1500 rounds, at least 15 s, the program starts at whatever size there is, and the size
    // file tells which.
    wrapper += "if [ \"$(stty size 2>/dev/null)\" = '" + size + "' ]; then held=$((held + 1)); else held=0; fi; done\n";
    wrapper += "stty size >" + file("size.part") + " 2>/dev/null; mv " + file("size.part") + " " + file("size") + "\n";
    wrapper += "stty -g >" + file("modes.before") + " 2>/dev/null\n";
    wrapper += waitAndRecord(control / "end.part", control / "program.sh") + "\n";
    wrapper += "stty -g >" + file("modes.after") + " 2>/dev/null\n";
    // Without line mode, and with min 0 and time 0, dd gets what is queued, an unfinished line
    // included, and returns at once when there is nothing.
    wrapper += "stty -icanon min 0 time 0 2>/dev/null\n";
    wrapper += "dd bs=4096 count=1 >" + file("typed") + " 2>/dev/null\n";
    // The cursor's visibility, autowrap and the cursor's position, asked last.
    wrapper += "stty raw -echo 2>/dev/null\n";
    // Asks for mode 25, mode 7 and then the cursor position. The position answer ends in 'R',
    // which tells the reader below that the earlier answers are in too.
    wrapper += "printf '\\033[?25$p\\033[?7$p\\033[6n'\n";
    // If no 'R' comes, the alarm ends perl after 10 s before it prints. The answers file is then
    // empty, but the wrapper goes on and the end is still recorded.
    wrapper += "perl -e 'alarm 10; my $s = \"\"; while (sysread(STDIN, my $c, 1)) { $s .= $c; last if $c eq \"R\" }"
               " print $s' >" +
        file("answers.part") + "\n";
    wrapper += "mv " + file("answers.part") + " " + file("answers") + "\n";
    // Undoes the wrapper's own changes, back to the modes the program left.
    wrapper += "stty \"$(cat " + file("modes.after") + ")\" 2>/dev/null\n";
    wrapper += "mv " + file("end.part") + " " + file("end") + "\n";
    wrapper += "while :; do sleep 3600; done\n";
    control_.write("wrapper.sh", wrapper);

    const std::vector<std::string> words{python, KOLLA_TERMINAL_WINDOW, "run", windowName(kind_), control.string(),
        std::to_string(columns_), std::to_string(rows_), launch.directory.string(), "--", "sh",
        (control / "wrapper.sh").string()};
    std::vector<char*> argv;
    // The pointers lead into words, which must stay unchanged until posix_spawn has returned.
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const std::string log = (control / "driver.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Has to follow the opening of descriptor 1, so that errors land in the same log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the driver's own process id; the destructor's kill
    // of -driver_ relies on it.
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = ::posix_spawn(&driver_, python, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        // posix_spawn returns the error itself and may leave any value in driver_; the -1 keeps
        // the destructor from waiting for or killing a process that is not ours.
        driver_ = -1;
        throw std::runtime_error(std::string("cannot start the window: ") + std::strerror(spawned));
    }
    if (!waitFor([this] { return control_.read("size").has_value() || control_.read("end").has_value(); }, 60s))
        throw std::runtime_error(std::string(windowName(kind_)) +
            " did not start: " + control_.read("driver.log").value_or("") + control_.read("window.log").value_or(""));
}

bool TerminalWindow::waitUntilDone(std::chrono::milliseconds timeOut)
{
    return waitFor([this] { return control_.read("end").has_value(); }, timeOut);
}

int TerminalWindow::programPid(std::chrono::milliseconds timeOut)
{
    return recordedProgramPid(control_, timeOut);
}

std::optional<ProgramEnd> TerminalWindow::programEnd() const
{
    return recordedProgramEnd(control_);
}

std::string TerminalWindow::modesBefore() const
{
    return control_.read("modes.before").value_or("");
}

std::string TerminalWindow::modesAfter() const
{
    return control_.read("modes.after").value_or("");
}

std::string TerminalWindow::typedAhead() const
{
    return control_.read("typed").value_or("");
}

std::string TerminalWindow::sizeAtStart() const
{
    std::string size = control_.read("size").value_or("");
    while (!size.empty() && size.back() == '\n')
        size.pop_back();
    return size;
}

TerminalAnswers TerminalWindow::answers() const
{
    const std::string text = control_.read("answers").value_or("");
    TerminalAnswers answers;
    answers.cursorVisible = modeAnswer(text, "25");
    answers.autowrap = modeAnswer(text, "7");
    // The position is searched from the back, past the mode answers: "\x1b[5;1R" gives y 4 and x
    // 0. Without a complete answer both stay -1.
    const std::size_t end = text.rfind('R');
    const std::size_t lead = end == std::string::npos ? std::string::npos : text.rfind("\x1b[", end);
    int row = 0;
    int column = 0;
    if (lead != std::string::npos && std::sscanf(text.c_str() + lead, "\x1b[%d;%dR", &row, &column) == 2) {
        answers.y = row - 1;
        answers.x = column - 1;
    }
    return answers;
}

std::string TerminalWindow::log() const
{
    std::string answers;
    // Escapes are spelled out so that a printed failure message does not steer the reader's
    // terminal.
    for (const char character : control_.read("answers").value_or("(none)"))
        answers += character == '\x1b' ? std::string("ESC") : std::string(1, character);
    return std::string(windowName(kind_)) + ": size at the start " + sizeAtStart() + ", answers " + answers + "\n" +
        control_.read("driver.log").value_or("") + control_.read("window.log").value_or("");
}

std::string TerminalWindow::request(const std::string& words)
{
    if (driver_ < 0)
        throw std::runtime_error("the window has not started");
    const std::filesystem::path reply = control_.path() / "reply";
    // A reply left by a request that timed out would otherwise pass for the answer to this one.
    std::filesystem::remove(reply);
    control_.write("request.part", words + "\n");
    // The rename makes the request appear whole under its final name, never half written.
    std::filesystem::rename(control_.path() / "request.part", control_.path() / "request");
    if (!waitFor([&] { return std::filesystem::exists(reply); }, 30s))
        throw std::runtime_error(std::string(windowName(kind_)) + " did not answer " + words + ": " +
            control_.read("window.log").value_or(""));
    std::string text = control_.read("reply").value_or("");
    std::filesystem::remove(reply);
    return text;
}

std::optional<WindowScreen> TerminalWindow::screen()
{
    // Decided before any request, so this also works on a window that has not started.
    if (kind_ == WindowKind::alacritty)
        return std::nullopt;
    std::istringstream lines(request("screen"));
    WindowScreen screen;
    lines >> screen.columns >> screen.rows >> screen.cursor.x >> screen.cursor.y;
    // Skips the line end after the four numbers, which getline would otherwise return as an empty
    // first row.
    lines.ignore(1);
    for (std::string line; std::getline(lines, line);)
        screen.cells.push_back(line);
    return screen;
}

void TerminalWindow::resize(int columns, int rows)
{
    const std::string wanted = std::to_string(columns) + " " + std::to_string(rows);
    std::string size = request("resize " + wanted);
    while (!size.empty() && size.back() == '\n')
        size.pop_back();
    if (size != wanted)
        throw std::runtime_error(std::string(windowName(kind_)) + " is " + size + ", not " + wanted);
    // Stored only once the driver has confirmed the size; a failed resize leaves the old values.
    columns_ = columns;
    rows_ = rows;
}

void TerminalWindow::type(const std::string& bytes)
{
    // The bytes travel in a file of their own because a request is one line, and they may hold
    // line ends. They must be in place before the request is made.
    control_.write("keys", bytes);
    request("type");
}

}  // namespace kolla::e2e
