#include "platform/terminal_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/emergency_restore.h"

namespace kolla::platform {

namespace {

// A bound against absurd sizes; real terminals stay far below it.
constexpr int largestSide = 1000;
// Long enough for a terminal across a slow network, short enough not to be
// noticed when a terminal never answers.
constexpr std::chrono::milliseconds answerTimeOut{500};
// The answer is at most a dozen bytes; whatever else comes was typed ahead.
constexpr std::size_t longestAnswerRead = 256;

// Everything that the emergency restore needs, in static storage and ready
// before it can be called. The restore bytes are double-buffered: the main
// flow fills the spare record and then switches `current`, so a signal
// always finds a complete one.
struct RestoreRecord {
    std::array<char, 48> bytes{};
    std::size_t size = 0;
};

struct EmergencyState {
    int terminal = -1;
    // The modes found at start and those of the run, fixed before use.
    termios modes{};
    termios runModes{};
    std::array<RestoreRecord, 2> records{};
    std::atomic<int> current{0};
    std::atomic<bool> armed{false};
    // From the run's start to its end: a continue takes the terminal again.
    std::atomic<bool> running{false};
    // Set while the terminal is given back for a stop.
    std::atomic<bool> suspended{false};
    // Set when the process continued during the run; the next sending draws
    // the whole screen.
    std::atomic<bool> redrawWanted{false};
};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
    "the signal path may only use lock-free atomics");

EmergencyState emergency;

bool writeAll(int terminal, const char* bytes, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t written = ::write(terminal, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void restoreInEmergency() noexcept
{
    if (!emergency.armed.exchange(false))
        return;
    const int savedErrno = errno;
    const RestoreRecord& record = emergency.records[static_cast<std::size_t>(emergency.current.load())];
    writeAll(emergency.terminal, record.bytes.data(), record.size);
    ::tcsetattr(emergency.terminal, TCSANOW, &emergency.modes);
    errno = savedErrno;
}

void restoreAtExit()
{
    restoreInEmergency();
}

// Before a stop: the terminal as at an end, the run still armed.
void suspendForStop() noexcept
{
    if (!emergency.armed.load())
        return;
    const int savedErrno = errno;
    const RestoreRecord& record = emergency.records[static_cast<std::size_t>(emergency.current.load())];
    writeAll(emergency.terminal, record.bytes.data(), record.size);
    ::tcsetattr(emergency.terminal, TCSANOW, &emergency.modes);
    emergency.suspended.store(true);
    errno = savedErrno;
}

// After a continue: the run's modes again. In the background the mode
// change stops the process once more (SIGTTOU) until it is in the
// foreground. The shell has written meanwhile, so the screen is drawn anew;
// that cannot happen here, it happens at the next sending.
void resumeAfterStop() noexcept
{
    if (!emergency.running.load())
        return;
    const int savedErrno = errno;
    if (emergency.suspended.exchange(false)) {
        ::tcsetattr(emergency.terminal, TCSANOW, &emergency.runModes);
        writeAll(emergency.terminal, TerminalRenderer::runModes.data(), TerminalRenderer::runModes.size());
    }
    emergency.redrawWanted.store(true);
    errno = savedErrno;
}

// A stop waits while the terminal's modes change hands, so that the stop's
// own restore never meets a half-made change.
class StopsDeferred {
public:
    StopsDeferred()
    {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        ::sigprocmask(SIG_BLOCK, &stop, &previous_);
    }
    ~StopsDeferred() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    StopsDeferred(const StopsDeferred&) = delete;
    StopsDeferred& operator=(const StopsDeferred&) = delete;

private:
    sigset_t previous_{};
};

void prepareRestore(std::string_view bytes)
{
    const int spare = 1 - emergency.current.load();
    RestoreRecord& record = emergency.records[static_cast<std::size_t>(spare)];
    record.size = std::min(bytes.size(), record.bytes.size());
    if (record.size > 0)
        std::memcpy(record.bytes.data(), bytes.data(), record.size);
    emergency.current.store(spare);
}

// Registered before the first mode changes, and once for the process.
void registerRestore()
{
    static bool registered = false;
    if (!registered) {
        std::atexit(restoreAtExit);
        registered = true;
    }
    setEmergencyRestore(restoreInEmergency);
    setStopHooks(suspendForStop, resumeAfterStop);
}

bool containsUtf8(std::string_view value)
{
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character + 32) : character;
    });
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The character set as the locale variables name it, in their order of
// precedence; the program itself never switches locales.
bool localeUsesUtf8()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return containsUtf8(value);
    }
    return false;
}

// Finds the answer ESC [ row ; column R at the end of what was read.
std::optional<CellPosition> parseCursorAnswer(std::string_view received, std::size_t& answerStart)
{
    if (received.empty() || received.back() != 'R')
        return std::nullopt;
    const std::size_t introducer = received.rfind("\x1b[");
    if (introducer == std::string_view::npos)
        return std::nullopt;
    const std::string_view body = received.substr(introducer + 2, received.size() - introducer - 3);
    const std::size_t separator = body.find(';');
    if (separator == std::string_view::npos)
        return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<int> {
        if (digits.empty() || digits.size() > 5)
            return std::nullopt;
        int value = 0;
        for (const char digit : digits) {
            if (digit < '0' || digit > '9')
                return std::nullopt;
            value = value * 10 + (digit - '0');
        }
        return value;
    };
    const std::optional<int> row = number(body.substr(0, separator));
    const std::optional<int> column = number(body.substr(separator + 1));
    if (!row || !column)
        return std::nullopt;
    answerStart = introducer;
    return CellPosition{*row, *column};
}

// Reads the answer to ESC [ 6 n, byte by byte so that nothing after it is
// taken, until it is complete, the time is up or the bound is reached.
// Bytes that were typed ahead of it go back into the input queue, where the
// kernel still allows that.
std::optional<CellPosition> readCursorAnswer(int terminal)
{
    const auto deadline = std::chrono::steady_clock::now() + answerTimeOut;
    std::string received;
    std::optional<CellPosition> answer;
    std::size_t answerStart = 0;
    while (received.size() < longestAnswerRead) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd input{terminal, POLLIN, 0};
        const int ready = ::poll(&input, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char byte = 0;
        const ssize_t count = ::read(terminal, &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        received.push_back(byte);
        answer = parseCursorAnswer(received, answerStart);
        if (answer)
            break;
    }
    const std::size_t typedAhead = answer ? answerStart : received.size();
    for (std::size_t index = 0; index < typedAhead; ++index) {
        if (::ioctl(terminal, TIOCSTI, &received[index]) != 0)
            break;
    }
    return answer;
}

// Asks the terminal where its cursor is, with echo and line editing off for
// the moment of the question; the modes that were found are back afterwards.
std::optional<CellPosition> askCursor(int terminal, const termios& modes)
{
    termios asking = modes;
    asking.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    asking.c_cc[VMIN] = 0;
    asking.c_cc[VTIME] = 0;
    const StopsDeferred deferred;
    prepareRestore({});
    emergency.armed.store(true);
    std::optional<CellPosition> answer;
    if (::tcsetattr(terminal, TCSANOW, &asking) == 0 && writeAll(terminal, "\x1b[6n", 4))
        answer = readCursorAnswer(terminal);
    ::tcsetattr(terminal, TCSANOW, &modes);
    emergency.armed.store(false);
    return answer;
}

}  // namespace

TerminalDisplay::TerminalDisplay(Clock& clock) : sendPolicy_(clock) {}

TerminalDisplay::~TerminalDisplay()
{
    if (inRun_)
        endRun();
    if (terminal_ >= 0) {
        emergency.armed.store(false);
        setEmergencyRestore(nullptr);
        setStopHooks(nullptr, nullptr);
        static_cast<void>(::close(terminal_));
    }
}

void TerminalDisplay::connectToTerminal()
{
    connected_ = true;
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A job in the background would be stopped by its first mode change.
    const bool usable = terminal >= 0 && ::isatty(terminal) == 1 && ::tcgetpgrp(terminal) == ::getpgrp() &&
        ::tcgetattr(terminal, &emergency.modes) == 0;
    if (!usable) {
        if (terminal >= 0)
            static_cast<void>(::close(terminal));
        startCursor_ = {1, 1};
        return;
    }
    terminal_ = terminal;
    emergency.terminal = terminal;
    winsize window{};
    if (::ioctl(terminal, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0)
        size_ = {std::min<int>(window.ws_row, largestSide), std::min<int>(window.ws_col, largestSide)};
    const tcflag_t output = emergency.modes.c_oflag;
    RendererOptions options{localeUsesUtf8(), true};
    options.carriageReturnReturns = (output & OPOST) == 0 || (output & OCRNL) == 0;
    registerRestore();
    // Without an answer the cursor is taken to be at the start of the bottom
    // row, where output that follows scrolls and overwrites nothing.
    const std::optional<CellPosition> answer = askCursor(terminal, emergency.modes);
    startCursor_ = answer ? *answer : CellPosition{size_.rows, 1};
    startCursor_.row = std::clamp(startCursor_.row, 1, size_.rows);
    startCursor_.column = std::clamp(startCursor_.column, 1, size_.columns);
    record_ = startCursor_;
    renderer_.emplace(size_, options, startCursor_);
}

ScreenSize TerminalDisplay::size()
{
    connect();
    return size_;
}

CellPosition TerminalDisplay::cursorRecord()
{
    connect();
    return record_;
}

// A terminal does not tell its cursor's style; the shell shows the cursor,
// so it is taken to be visible, and showing it gives that style back.
CursorShape TerminalDisplay::cursorShape()
{
    return {true, 0};
}

void TerminalDisplay::writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute)
{
    connect();
    if (!renderer_)
        return;
    renderer_->writeCells(start, characters, attribute);
    sendWhenDue();
}

void TerminalDisplay::scrollUp(std::uint8_t attribute)
{
    connect();
    if (!renderer_)
        return;
    renderer_->scrollUp(attribute);
    sendWhenDue();
}

void TerminalDisplay::clear(std::uint8_t attribute)
{
    connect();
    if (!renderer_)
        return;
    renderer_->clear(attribute);
    sendWhenDue();
}

void TerminalDisplay::setCursorRecord(CellPosition position)
{
    connect();
    record_ = position;
}

void TerminalDisplay::setCursorShape(CursorShape shape)
{
    connect();
    if (shape.visible)
        endRun();
    else
        startRun();
}

void TerminalDisplay::startRun()
{
    if (terminal_ < 0 || inRun_)
        return;
    const StopsDeferred deferred;
    // The way back is in place before anything is changed.
    prepareRestore(TerminalRenderer::restoreSequence(record_));
    preparedRecord_ = record_;
    emergency.armed.store(true);
    inRun_ = true;
    // No echo: keys typed now stay queued for the shell, unseen. NOFLSH:
    // Ctrl+C must not throw away output that the terminal has not shown yet.
    emergency.runModes = emergency.modes;
    emergency.runModes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    emergency.runModes.c_lflag |= NOFLSH;
    emergency.running.store(true);
    ::tcsetattr(terminal_, TCSANOW, &emergency.runModes);
    if (renderer_)
        renderer_->hideCursor();
}

void TerminalDisplay::endRun()
{
    if (terminal_ < 0)
        return;
    const StopsDeferred deferred;
    // What was drawn goes out first, drawn anew if the process continued
    // after a stop; a continue from now on leaves the terminal alone.
    if (renderer_)
        send();
    inRun_ = false;
    emergency.running.store(false);
    if (renderer_) {
        renderer_->showCursor(record_);
        send();
    }
    ::tcsetattr(terminal_, TCSANOW, &emergency.modes);
    emergency.armed.store(false);
}

bool TerminalDisplay::hasSpeaker()
{
    connect();
    return terminal_ >= 0;
}

void TerminalDisplay::beep()
{
    connect();
    if (!renderer_)
        return;
    renderer_->beep();
    send();
}

void TerminalDisplay::flush()
{
    connect();
    if (renderer_)
        send();
}

void TerminalDisplay::sendWhenDue()
{
    if (sendPolicy_.due(renderer_->output().size()))
        send();
}

void TerminalDisplay::send()
{
    std::string& output = renderer_->output();
    std::size_t sent = 0;
    for (;;) {
        // After a stop the terminal shows what the shell left there; a
        // continue during the write makes the rest pointless as well.
        if (inRun_ && emergency.redrawWanted.load(std::memory_order_relaxed) &&
            emergency.redrawWanted.exchange(false)) {
            renderer_->redraw();
            sent = 0;
        }
        if (sent == output.size())
            break;
        const ssize_t written = ::write(terminal_, output.data() + sent, output.size() - sent);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Drawing cannot fail for the program; a terminal that has gone
            // away only stops being drawn on.
            renderer_.reset();
            return;
        }
        sent += static_cast<std::size_t>(written);
    }
    output.clear();
    sendPolicy_.sent();
    // A signal from now on places the cursor below what the terminal shows.
    if (inRun_ && record_ != preparedRecord_) {
        prepareRestore(TerminalRenderer::restoreSequence(record_));
        preparedRecord_ = record_;
    }
}

bool TerminalDisplay::visible()
{
    connect();
    return renderer_.has_value();
}

}  // namespace kolla::platform
