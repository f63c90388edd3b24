#include "platform/linux/cursor_query_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/linux/signal_hooks_linux.h"

namespace kolla::platform {

namespace {

// Ctrl+V, where the terminal has no key of its own that quotes the next.
constexpr cc_t pushQuote = 0x16;
constexpr std::size_t longestNumber = 5;
constexpr int maximumEmptyLines = 64;

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// A report that ends `bytes`, starting at `from` or later: where it starts
// and its two numbers.
struct Report {
    std::size_t start = 0;
    std::string_view row;
    std::string_view column;
};

std::optional<Report> reportEnding(std::string_view bytes, std::size_t from = 0)
{
    if (bytes.size() < from + 3 || bytes.back() != 'R')
        return std::nullopt;
    std::size_t index = bytes.size() - 1;
    std::size_t separator = std::string_view::npos;
    while (index > from) {
        const char byte = bytes[index - 1];
        if (isDigit(byte)) {
            --index;
        } else if (byte == ';' && separator == std::string_view::npos) {
            separator = --index;
        } else {
            break;
        }
    }
    if (index < from + 2 || bytes[index - 1] != '[' || bytes[index - 2] != '\x1b')
        return std::nullopt;
    const std::size_t last = bytes.size() - 1;
    Report report{index - 2, {}, {}};
    if (separator == std::string_view::npos) {
        report.row = bytes.substr(index, last - index);
    } else {
        report.row = bytes.substr(index, separator - index);
        report.column = bytes.substr(separator + 1, last - separator - 1);
    }
    return report;
}

std::optional<int> number(std::string_view digits)
{
    if (digits.empty() || digits.size() > longestNumber)
        return std::nullopt;
    int value = 0;
    for (const char digit : digits)
        value = value * 10 + (digit - '0');
    return value;
}

// Where a report may be arriving at the end of the bytes: ESC, ESC [, and
// digits with one ';' at most; the size when none is.
std::size_t reportBeginning(std::string_view bytes)
{
    std::size_t index = bytes.size();
    bool separated = false;
    while (index > 0 && (isDigit(bytes[index - 1]) || (bytes[index - 1] == ';' && !separated))) {
        separated = separated || bytes[index - 1] == ';';
        --index;
    }
    if (index >= 2 && bytes[index - 1] == '[' && bytes[index - 2] == '\x1b')
        return index - 2;
    if (index == bytes.size() && index >= 1 && bytes[index - 1] == '\x1b')
        return index - 1;
    return bytes.size();
}

bool isCharacter(char byte, cc_t character)
{
    return character != _POSIX_VDISABLE && byte == static_cast<char>(character);
}

// For putting keys back: a byte pushed goes through the line discipline as
// if typed again, so nothing may act on it: no signal key, no conversion of
// CR, case or the eighth bit, no echo. Line editing stays as it is, for any
// change of it would make the pending half line a finished one; with it,
// each byte but a line end goes back quoted (pushQuote), which needs the
// extended keys. None of these changes touches what waits in the queue.
termios pushModes(termios modes)
{
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ISIG);
    modes.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | PARMRK);
    if ((modes.c_lflag & ICANON) != 0) {
        modes.c_lflag |= IEXTEN;
        if (modes.c_cc[VLNEXT] == _POSIX_VDISABLE)
            modes.c_cc[VLNEXT] = pushQuote;
    }
    return modes;
}

}  // namespace

std::optional<CellPosition> reportAtEnd(std::string_view bytes)
{
    const std::optional<Report> report = reportEnding(bytes);
    if (!report)
        return std::nullopt;
    const std::optional<int> row = number(report->row);
    const std::optional<int> column = number(report->column);
    if (!row || !column)
        return std::nullopt;
    return CellPosition{*row, *column};
}

void CursorQuery::hold(std::string_view bytes, bool endsLine)
{
    const std::size_t size = heldSize_.load();
    const std::size_t taken = std::min(bytes.size(), held_.size() - size);
    std::copy_n(bytes.begin(), taken, held_.begin() + static_cast<std::ptrdiff_t>(size));
    std::fill_n(ends_.begin() + static_cast<std::ptrdiff_t>(size), taken, false);
    if (endsLine && taken > 0)
        ends_[size + taken - 1] = true;
    heldSize_.store(size + taken);
}

// A read with line editing on gives one whole line, with the byte that
// ended it, but for Ctrl+D, which ends it without a byte of its own.
bool CursorQuery::readLine(int terminal)
{
    const termios& found = found_;
    // The signal that would give back what is held must not come between
    // the read and the holding.
    const SignalsHeld held(calls_, sessionSignals());
    std::array<char, queueSize + 1> line{};
    const ssize_t read = calls_.read(terminal, line.data(), line.size());
    if (read < 0)
        return errno == EINTR || errno == EAGAIN;
    // A terminal that has hung up reads as endless empty lines.
    if (read == 0 && ++emptyLines_ > maximumEmptyLines)
        return false;
    const std::string_view bytes(line.data(), static_cast<std::size_t>(read));
    lineStart_ = heldSize_.load();
    wholeQueue_ = bytes.size() >= queueSize;
    const char last = bytes.empty() ? '\0' : bytes.back();
    const bool ownEnd = !bytes.empty() &&
        (last == '\n' || isCharacter(last, found.c_cc[VEOL]) ||
            ((found.c_lflag & IEXTEN) != 0 && isCharacter(last, found.c_cc[VEOL2])));
    hold(bytes, ownEnd);
    const bool answerEnd = !bytes.empty() && last == 'R' && !ownEnd;
    if (!ownEnd && !answerEnd && !wholeQueue_ && found.c_cc[VEOF] != _POSIX_VDISABLE) {
        const char endOfFile = static_cast<char>(found.c_cc[VEOF]);
        hold({&endOfFile, 1}, true);
    }
    return true;
}

bool CursorQuery::readByte(int terminal)
{
    const SignalsHeld held(calls_, sessionSignals());
    char byte = 0;
    const ssize_t read = calls_.read(terminal, &byte, 1);
    if (read < 0)
        return errno == EINTR || errno == EAGAIN;
    if (read == 0)
        return false;
    hold({&byte, 1}, false);
    return true;
}

CursorQuery::Taken CursorQuery::takeReport()
{
    const std::size_t size = heldSize_.load();
    std::string_view bytes(held_.data(), size);
    Taken taken;
    if (wholeQueue_ && size > lineStart_ && bytes.back() == 'R') {
        // The line filled the queue: the kernel kept the answer's last byte
        // in place of what came before it, so that the answer is cut and
        // its numbers are not to be trusted.
        const std::optional<Report> report = reportEnding(bytes, lineStart_);
        bytes.remove_suffix(1);
        const std::size_t start = report ? report->start : std::max(lineStart_, reportBeginning(bytes));
        taken.answered = true;
        heldSize_.store(start);
        lineStart_ = start;
        return taken;
    }
    const std::optional<Report> report = reportEnding(bytes, lineStart_);
    if (!report)
        return taken;
    taken.answered = true;
    const std::optional<int> row = number(report->row);
    const std::optional<int> column = number(report->column);
    if (row && column)
        taken.position = CellPosition{*row, *column};
    heldSize_.store(report->start);
    lineStart_ = report->start;
    return taken;
}

// Keys typed ahead go back into the input queue, where the kernel allows it,
// with the modes that keep every byte as it is, and no more than the queue
// has room for; then `inForce` is in force again.
void CursorQuery::giveBack(int terminal, const termios& inForce) noexcept
{
    std::size_t size = heldSize_.exchange(0);
    if (size == 0)
        return;
    int queued = 0;
    if (calls_.queuedInput(terminal, queued) == 0)
        size = std::min(size, queueSize - 1 - std::min<std::size_t>(queueSize - 1, static_cast<std::size_t>(queued)));
    const termios pushing = pushModes(found_);
    if (calls_.setModes(terminal, pushing) != 0)
        return;
    const bool quoted = (pushing.c_lflag & ICANON) != 0;
    for (std::size_t index = 0; index < size; ++index) {
        if (quoted && !ends_[index] && calls_.pushInput(terminal, static_cast<char>(pushing.c_cc[VLNEXT])) != 0)
            break;
        if (calls_.pushInput(terminal, held_[index]) != 0)
            break;
    }
    calls_.setModes(terminal, inForce);
}

void CursorQuery::giveBackHeld(int terminal, const termios& found) noexcept
{
    outstanding_ = false;
    giveBack(terminal, found);
}

termios CursorQuery::duringRun(termios run) const
{
    if (outstanding_ && lineEndSlot_ >= 0)
        run.c_cc[lineEndSlot_] = 'R';
    return run;
}

std::optional<CellPosition> CursorQuery::ask(int terminal, const termios& found)
{
    askedAt_ = calls_.now();
    found_ = found;
    lineStart_ = 0;
    wholeQueue_ = false;
    emptyLines_ = 0;
    const bool editing = (found.c_lflag & ICANON) != 0;
    // Where keys cannot go back, a half line typed ahead would be lost with
    // the answer; with the editing done elsewhere (EXTPROC) the answer gets
    // no line end of its own.
    if ((found.c_lflag & EXTPROC) != 0 || calls_.probePushInput(terminal) != 0)
        return std::nullopt;
    // A line waiting would be read before the answer.
    if (calls_.waitForInput(terminal, 0) != 0)
        return std::nullopt;
    termios asking = found;
    asking.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    lineEndSlot_ = -1;
    if (editing) {
        if (found.c_cc[VEOL] == _POSIX_VDISABLE)
            lineEndSlot_ = VEOL;
        else if ((found.c_lflag & IEXTEN) != 0 && found.c_cc[VEOL2] == _POSIX_VDISABLE)
            lineEndSlot_ = VEOL2;
        else
            return std::nullopt;
        asking.c_cc[lineEndSlot_] = 'R';
    }
    if (calls_.setModes(terminal, asking) != 0 || !writeAll(calls_, terminal, "\x1b[6n"))
        return std::nullopt;
    outstanding_ = true;
    std::optional<CellPosition> position;
    const auto deadline = askedAt_ + answerTimeOut;
    while (heldSize_.load() < queueSize) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - calls_.now());
        const int ready = calls_.waitForInput(terminal, static_cast<int>(std::max<long>(0, left.count())));
        if ((ready < 0 && errno == EINTR) || (ready == 0 && left.count() > 0 && calls_.now() < deadline))
            continue;
        if (ready <= 0 || !(editing ? readLine(terminal) : readByte(terminal)))
            break;
        const Taken taken = takeReport();
        if (taken.answered) {
            outstanding_ = false;
            position = taken.position;
            break;
        }
    }
    // Without the answer, what was read stays held: put back now, it would
    // be read again before the answer, and go back behind the keys typed
    // after it.
    if (!outstanding_) {
        const SignalsHeld held(calls_, sessionSignals());
        giveBack(terminal, asking);
    }
    return position;
}

bool CursorQuery::followAnswer(int terminal, const termios& inForce, bool atEnd)
{
    if (!outstanding_)
        return false;
    const SignalsHeld stops(calls_, stopSignal());
    const bool editing = (inForce.c_lflag & ICANON) != 0;
    const auto limit = askedAt_ + lateAnswerLimit;
    bool answered = false;
    while (heldSize_.load() < queueSize) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - calls_.now());
        const int wait = answered || !atEnd ? 0 : static_cast<int>(std::max<long>(0, left.count()));
        const int ready = calls_.waitForInput(terminal, wait);
        if ((ready < 0 && errno == EINTR) || (ready == 0 && wait > 0 && calls_.now() < limit))
            continue;
        if (ready <= 0 || !(editing ? readLine(terminal) : readByte(terminal)))
            break;
        // Lines finished after the report go back behind what came before it.
        if (!answered)
            answered = takeReport().answered;
    }
    if (!answered && !atEnd && calls_.now() < limit)
        return false;
    outstanding_ = false;
    const SignalsHeld held(calls_, sessionSignals());
    giveBack(terminal, inForce);
    return true;
}

}  // namespace kolla::platform
