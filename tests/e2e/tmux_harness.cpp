/*
 * Runs a program in a pane of a private tmux server and lets a test type, resize, read the screen
 * and learn how the program ended. Questions to tmux go through TmuxPane::tmux(), which starts one
 * client process per call with run(). start() holds the pane's wrapper script back until size and
 * recording are ready, then releases it with the file "go". The wrapper writes its records into
 * the control directory and sets the pane's title to a marker, which waitUntilDone() polls for.
 * The script builders and record readers need just a control directory, so another kind of
 * terminal can share them.
 */
#include "e2e/tmux_harness.h"
#include "support/file_bytes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kolla::e2e {

namespace {

using namespace std::chrono_literals;

// The status is -1 when the command could not be started, with the reason in errors; otherwise it
// is the exit code, or 128 plus the signal's number.
struct ProcessResult {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs a command without a shell and collects what it prints. The tmux
// client must not take a surrounding tmux for its own (TMUX).
ProcessResult run(const std::vector<std::string>& words)
{
    // Output goes to files, not pipes: nothing has to be drained while the command runs, and a
    // process that outlives it with the files open cannot stall the reading. The directory has to
    // last until both files are read.
    TemporaryDirectory capture;
    const std::string outputPath = (capture.path() / "out").string();
    const std::string errorPath = (capture.path() / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // The compared lengths include the '=', so other variables that begin with TMUX, such as
        // TMUX_TMPDIR, are passed on.
        if (std::strncmp(*variable, "TMUX=", 5) != 0 && std::strncmp(*variable, "TMUX_PANE=", 10) != 0)
            environment.push_back(*variable);
    }
    environment.push_back(nullptr);

    // The server that the first client starts, and every pane's program
    // after it, take the signals as the client has them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    startWithDefaultSignals(attributes);
    pid_t child = 0;
    // Looks argv[0] up in PATH, so words must hold at least the command's name. The pointers in
    // argv lead into words.
    const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ProcessResult result;
    if (spawned != 0) {
        result.errors = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    // A signal handled by the test process can interrupt the wait; without the retry, status would
    // be read before the child had ended.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // A command killed by signal 9 gives 137, so a killed client counts as failed just as a
    // nonzero exit does.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = testing::fileBytes(outputPath);
    result.errors = testing::fileBytes(errorPath);
    return result;
}

// Columns that a UTF-8 text takes on a terminal: wide East Asian characters
// and most emoji take two, combining marks none.
int displayWidth(std::string_view text)
{
    int width = 0;
    for (std::size_t index = 0; index < text.size();) {
        const auto lead = static_cast<unsigned char>(text[index]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        // A sequence cut off at the end of the text is shortened to the bytes that are there, so
        // the loop below does not read past them.
        length = std::min(length, text.size() - index);
        // The mask drops the length bits of the lead byte, and each following byte adds six bits.
        // For e4 b8 ad the length is 3 and the mask 0x0f: 0x4, then 0x138, then 0x4e2d, which is
        // in a wide range and takes two columns.
        char32_t point = length == 1 ? lead : lead & (0xff >> (length + 1));
        for (std::size_t next = 1; next < length; ++next)
            point = (point << 6) | (static_cast<unsigned char>(text[index + next]) & 0x3f);
        // Moves on before the width is decided, since the continue below would otherwise repeat
        // the same character for ever.
        index += length;
        if ((point >= 0x300 && point <= 0x36f) || (point >= 0x200b && point <= 0x200f))
            continue;
        const bool wide = (point >= 0x1100 && point <= 0x115f) || (point >= 0x2e80 && point <= 0xa4cf) ||
            (point >= 0xac00 && point <= 0xd7a3) || (point >= 0xf900 && point <= 0xfaff) ||
            (point >= 0xfe30 && point <= 0xfe4f) || (point >= 0xff00 && point <= 0xff60) ||
            (point >= 0xffe0 && point <= 0xffe6) || (point >= 0x1f300 && point <= 0x1faff) ||
            (point >= 0x20000 && point <= 0x3fffd);
        width += wide ? 2 : 1;
    }
    return width;
}

std::vector<std::string> paddedRows(const std::string& captured, int columns)
{
    // The padding counts columns, not bytes: a row of two letters and one wide character takes 4
    // columns and gets 6 blanks at width 10. A row wider than the pane gets none; without the max
    // its negative difference would turn into a huge length.
    std::vector<std::string> rows;
    std::istringstream stream(captured);
    for (std::string row; std::getline(stream, row);)
        rows.push_back(row + std::string(static_cast<std::size_t>(std::max(0, columns - displayWidth(row))), ' '));
    return rows;
}

std::string uniqueName()
{
    // The process id separates test processes that run side by side, the counter separates panes
    // within one, and the clock's digits make a clash unlikely when a process id comes round
    // again.
    static std::atomic<int> counter{0};
    return "kolla-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
}

template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeOut)
{
    // The limit is checked between tests of the condition. Conditions here often run a tmux
    // client, so a call can outlast the limit by the time one such test takes.
    const auto deadline = std::chrono::steady_clock::now() + timeOut;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

std::string shellQuoted(const std::string& word)
{
    // Within single quotes the quote itself is the one special character, so it closes the string,
    // adds an escaped quote and opens the string again: it's becomes 'it'\''s'. An empty word
    // becomes '' and still counts as an argument.
    std::string text = "'";
    for (const char character : word) {
        if (character == '\'')
            text += "'\\''";
        else
            text.push_back(character);
    }
    return text + "'";
}

// A printf format that writes exactly these bytes.
std::string printfFormat(std::string_view bytes)
{
    std::string format;
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        // Everything but letters, digits and blanks is escaped, '%' and the backslash included,
        // since printf would interpret them.
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            byte == ' ') {
            format.push_back(character);
        } else {
            char escape[8];
            // Always three octal digits, the most that printf takes, so that a digit after the
            // byte is not drawn into it: ESC followed by '1' becomes \0331.
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            format += escape;
        }
    }
    return format;
}

std::string launchScript(const Launch& launch, const std::filesystem::path& control)
{
    const auto file = [&control](const char* name) { return shellQuoted((control / name).string()); };
    // The shell writes its own id and later becomes the program through exec, so the number is the
    // program's. The rename keeps recordedProgramPid() from reading an empty file, on which stoi
    // would throw.
    std::string program = "echo $$ >" + file("pid.part") + " && mv " + file("pid.part") + " " + file("pid") + "\n";
    program += "unset LANG LANGUAGE LC_ALL LC_CTYPE LC_COLLATE LC_MESSAGES LC_NUMERIC LC_TIME LC_MONETARY\n";
    // Values are quoted but names are not: a name must be a valid shell variable name.
    for (const auto& [name, value] : launch.environment)
        program += "export " + name + "=" + shellQuoted(value) + "\n";
    // Without its directory the program is not started, and the end is recorded as "exit 126".
    program += "cd " + shellQuoted(launch.directory.string()) + " || exit 126\n";
    // A command of its own, ahead of the redirections, so the prelude reaches the terminal even if
    // the program's output goes to a file.
    program += "printf " + shellQuoted(printfFormat(launch.prelude)) + "\n";
    program += "exec " + shellQuoted(launch.program.string());
    for (const std::string& argument : launch.arguments)
        program += " " + shellQuoted(argument);
    // A relative name is resolved after the cd above, hence in the launch directory.
    if (launch.standardOutput)
        program += " >" + shellQuoted(*launch.standardOutput);
    if (launch.standardError)
        program += " 2>" + shellQuoted(*launch.standardError);
    if (launch.standardInputClosed)
        program += " <&-";
    return program + "\n";
}

std::string waitAndRecord(const std::filesystem::path& endFile, const std::filesystem::path& script)
{
    // perl's system() waits with SIGINT ignored and tells a signal from an
    // exit status, which a shell's $? does not.
    const std::string record =
        "my $file = shift; system { $ARGV[0] } @ARGV; my $status = $?; open(my $out, \">\", $file) or die;"
        " if ($status == -1) { print $out \"exit 127\\n\" } elsif ($status & 127) { print $out \"signal \", $status & "
        "127, \"\\n\" }"
        " else { print $out \"exit \", $status >> 8, \"\\n\" } close $out;";
    // The script takes the end file off its arguments and runs the rest, sh with the launch
    // script, whose exec makes sh's end the program's end. perl keeps the signal in the low seven
    // bits and the exit code above the low eight: 768 is recorded as "exit 3", 9 as "signal 9". A
    // command that cannot be started counts as "exit 127".
    return "perl -e " + shellQuoted(record) + " " + shellQuoted(endFile.string()) + " sh " +
        shellQuoted(script.string());
}

std::string shellLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

Launch jobControlLaunch(const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& directory, const std::string& prelude)
{
    // Taking the foreground from a background group raises SIGTTOU, which would stop the caller,
    // so it is ignored. The child restores the default before exec, because an ignored signal
    // stays ignored across it; the parent needs it ignored to take the terminal back. A program
    // ended by signal 2 makes the parent exit with 130, so programEnd() reports an exit, not a
    // signal. The pid file has a relative name and lands in the launch directory.
    const std::string jobControl =
        "use POSIX (); open(my $tty, '+<', '/dev/tty') or die; $SIG{TTOU} = 'IGNORE';"
        " my $child = fork() // die;"
        " if ($child == 0) { POSIX::setpgid(0, 0); POSIX::tcsetpgrp(fileno($tty), POSIX::getpgrp());"
        " $SIG{TTOU} = 'DEFAULT'; exec { $ARGV[0] } @ARGV; POSIX::_exit(127); }"
        " open(my $pid, '>', 'kolla.pid.part') or die; print $pid $child; close $pid;"
        " rename('kolla.pid.part', 'kolla.pid'); waitpid($child, 0); my $status = $?;"
        " POSIX::tcsetpgrp(fileno($tty), POSIX::getpgrp());"
        " exit($status & 127 ? 128 + ($status & 127) : $status >> 8);";
    // perl stops looking for options of its own at the program's path, so arguments after it that
    // begin with '-' reach the program.
    std::vector<std::string> words{"-e", jobControl, program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return Launch("perl", words, directory, prelude);
}

// marker_ is built from server_, which must therefore stay declared before it in the class. The
// unique name in it keeps other titles from passing for the end.
TmuxPane::TmuxPane(int columns, int rows)
    : columns_(columns), rows_(rows), server_(uniqueName()), marker_(server_ + "-done")
{
}

TmuxPane::~TmuxPane()
{
    if (!started_)
        return;
    try {
        tmux({"kill-server"}, false);
        // The server leaves its socket file behind; it goes once nothing answers.
        waitFor([this] { return run({"tmux", "-L", server_, "has-session"}).status != 0; }, 2s);
        // Empty when start() failed before it could ask for the path.
        if (!socketPath_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(socketPath_, ignored);
        }
    } catch (...) {
        // A server that cannot be reached any more has nothing left to end.
    }
}

std::string TmuxPane::tmux(std::vector<std::string> arguments, bool mustSucceed)
{
    // A socket name of its own keeps the server apart from the user's, /dev/null in place of a
    // configuration keeps the user's settings out, and -u makes the client use UTF-8.
    std::vector<std::string> words{"tmux", "-u", "-L", server_, "-f", "/dev/null"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ProcessResult result = run(words);
    // The message names the first argument, so arguments must never be empty.
    if (mustSucceed && result.status != 0)
        throw std::runtime_error("tmux " + arguments.front() + " failed: " + result.errors);
    return result.output;
}

void TmuxPane::start(const Launch& launch)
{
    const std::filesystem::path& control = control_.path();
    const auto file = [&control](const char* name) { return shellQuoted((control / name).string()); };

    control_.write("program.sh", launchScript(launch, control));
    std::string wrapper = "trap : INT QUIT\n";
    // Holds the program back until start() has confirmed the size and set up the recording;
    // otherwise it could see a wrong size or write bytes that the recording misses.
    wrapper += "while [ ! -e " + file("go") + " ]; do sleep 0.01; done\n";
    wrapper += "stty -g >" + file("modes.before") + " 2>/dev/null\n";
    wrapper += waitAndRecord(control / "end.part", control / "program.sh") + "\n";
    wrapper += "stty -g >" + file("modes.after") + " 2>/dev/null\n";
    // What was typed and not read stays in the terminal's input queue, a
    // line not yet ended included; take it without waiting.
    wrapper += "stty -icanon min 0 time 0 2>/dev/null\n";
    wrapper += "dd bs=4096 count=1 >" + file("typed") + " 2>/dev/null\n";
    wrapper += "stty \"$(cat " + file("modes.after") + ")\" 2>/dev/null\n";
    // Comes before the title, so that the end record exists by the time the marker can be seen.
    wrapper += "mv " + file("end.part") + " " + file("end") + "\n";
    // The title travels through the terminal behind the program's output, so tmux has parsed all
    // of that output once the title shows.
    wrapper += "printf '\\033]2;%s\\033\\\\' " + shellQuoted(marker_) + "\n";
    wrapper += "while :; do sleep 3600; done\n";
    control_.write("wrapper.sh", wrapper);

    // Set before the first tmux call, so that the destructor also ends a server whose start failed
    // halfway.
    started_ = true;
    tmux({"new-session", "-d", "-s", "e2e", "-x", std::to_string(columns_), "-y", std::to_string(rows_), "sh",
        (control / "wrapper.sh").string()});
    // The status line would take a row from the pane; the wait below confirms the full height.
    tmux({"set-option", "-g", "status", "off"});
    socketPath_ = format("#{socket_path}");
    const std::string wanted = std::to_string(columns_) + " " + std::to_string(rows_);
    if (!waitFor([&] { return format("#{pane_width} #{pane_height}") == wanted; }, 5s))
        throw std::runtime_error("the pane is " + format("#{pane_width} #{pane_height}") + ", not " + wanted);
    if (launch.recordedOutput) {
        recordedOutput_ = launch.recordedOutput;
        tmux({"pipe-pane", "-O", "-t", "e2e", "exec cat >" + shellQuoted(launch.recordedOutput->string())});
    }
    control_.write("go", "");
}

bool TmuxPane::waitUntilDone(std::chrono::milliseconds timeOut)
{
    // The limit holds for each of the two waits, so a recorded run can take up to about twice as
    // long.
    if (!waitFor([this] { return format("#{pane_title}") == marker_; }, timeOut))
        return false;
    // The recording's writer may lag behind the pane: the marker ends it.
    return !recordedOutput_ ||
        waitFor([this] { return testing::fileBytes(*recordedOutput_).find(marker_) != std::string::npos; }, timeOut);
}

int recordedProgramPid(const TemporaryDirectory& control, std::chrono::milliseconds timeOut)
{
    if (!waitFor([&control] { return control.read("pid").has_value(); }, timeOut))
        throw std::runtime_error("the program did not start");
    return std::stoi(*control.read("pid"));
}

std::optional<ProgramEnd> recordedProgramEnd(const TemporaryDirectory& control)
{
    const std::optional<std::string> record = control.read("end");
    if (!record)
        return std::nullopt;
    std::istringstream words(*record);
    std::string kind;
    int value = 0;
    words >> kind >> value;
    ProgramEnd end;
    // "exit 3" gives exit code 3 and signal 0; "signal 9" gives exit code -1 and signal 9.
    end.exited = kind == "exit";
    end.exitCode = end.exited ? value : -1;
    end.signal = end.exited ? 0 : value;
    return end;
}

int TmuxPane::programPid(std::chrono::milliseconds timeOut)
{
    return recordedProgramPid(control_, timeOut);
}

std::optional<ProgramEnd> TmuxPane::programEnd() const
{
    return recordedProgramEnd(control_);
}

std::string TmuxPane::modesBefore() const
{
    return control_.read("modes.before").value_or("");
}

std::string TmuxPane::modesAfter() const
{
    return control_.read("modes.after").value_or("");
}

std::string TmuxPane::typedAhead() const
{
    return control_.read("typed").value_or("");
}

std::vector<std::string> TmuxPane::capture(std::vector<std::string> range)
{
    // -N keeps the blanks at the ends of rows that tmux would trim. An empty range means the
    // visible screen.
    std::vector<std::string> arguments{"capture-pane", "-p", "-N", "-t", "e2e"};
    arguments.insert(arguments.end(), range.begin(), range.end());
    return paddedRows(tmux(arguments), columns_);
}

std::vector<std::string> TmuxPane::screen()
{
    std::vector<std::string> rows = capture({});
    // Brings the result to exactly rows_ rows, with blank ones for those tmux did not print.
    rows.resize(static_cast<std::size_t>(rows_), std::string(static_cast<std::size_t>(columns_), ' '));
    return rows;
}

std::vector<std::string> TmuxPane::history()
{
    const int size = std::stoi(format("#{history_size}"));
    // tmux numbers the first visible row 0 and the history upwards from -1, so 20 rows of history
    // are -20 to -1. With no history the range would start at the visible row 0.
    if (size == 0)
        return {};
    return capture({"-S", std::to_string(-size), "-E", "-1"});
}

PaneCursor TmuxPane::cursor()
{
    // One request for all three values, so that they describe the same moment.
    std::istringstream words(format("#{cursor_x} #{cursor_y} #{cursor_flag}"));
    PaneCursor cursor;
    int visible = 0;
    words >> cursor.x >> cursor.y >> visible;
    cursor.visible = visible == 1;
    return cursor;
}

std::string TmuxPane::format(const std::string& text)
{
    std::string value = tmux({"display-message", "-p", "-t", "e2e", text});
    // Callers compare the value with a size or the marker, and a line end left on it would make
    // each comparison fail.
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

void TmuxPane::resize(int columns, int rows)
{
    tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    const std::string wanted = std::to_string(columns) + " " + std::to_string(rows);
    if (!waitFor([&] { return format("#{pane_width} #{pane_height}") == wanted; }, 5s))
        throw std::runtime_error("the pane is " + format("#{pane_width} #{pane_height}") + ", not " + wanted);
    // Changed only once the pane reports the new size, because capture() and screen() pad to these
    // values.
    columns_ = columns;
    rows_ = rows;
}

void TmuxPane::sendKeys(const std::vector<std::string>& keys)
{
    // All keys go into one command and so arrive in the order given.
    std::vector<std::string> arguments{"send-keys", "-t", "e2e"};
    for (const std::string& key : keys) {
        // A trailing ';' would end the tmux command.
        if (!key.empty() && key.back() == ';')
            arguments.push_back(key.substr(0, key.size() - 1) + "\\;");
        else
            arguments.push_back(key);
    }
    tmux(arguments);
}

}  // namespace kolla::e2e
