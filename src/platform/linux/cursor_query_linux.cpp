#include "platform/linux/cursor_query_linux.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>

#include "platform/linux/signal_hooks_linux.h"

namespace kolla::platform {

namespace {

// An answer is at most a dozen bytes; whatever else comes was typed ahead.
constexpr std::size_t longestAnswerRead = 256;
// The most that a terminal's input queue holds, so that everything typed
// ahead goes back and in its order.
constexpr std::size_t longestQueueRead = 4096;
// Ctrl+V, where the terminal has no key of its own that quotes the next.
constexpr cc_t pushQuote = 0x16;

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// The shape of a report from `start` (an ESC) on: where the digits and the
// one ';' after ESC [ end, and whether both numbers have digits.
struct ReportShape {
    std::size_t end = 0;
    bool complete = false;
};

ReportShape reportShape(std::string_view bytes, std::size_t start)
{
    ReportShape shape{start + 1, false};
    if (shape.end >= bytes.size() || bytes[shape.end] != '[')
        return shape;
    ++shape.end;
    std::size_t rowDigits = 0;
    std::size_t columnDigits = 0;
    bool separated = false;
    for (; shape.end < bytes.size(); ++shape.end) {
        const char byte = bytes[shape.end];
        if (isDigit(byte))
            ++(separated ? columnDigits : rowDigits);
        else if (byte == ';' && !separated)
            separated = true;
        else
            break;
    }
    shape.complete = shape.end < bytes.size() && bytes[shape.end] == 'R' && rowDigits > 0 && columnDigits > 0;
    return shape;
}

// The report ESC [ row ; column R that ends the bytes.
std::optional<CellPosition> reportAtEnd(std::string_view received)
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
            if (!isDigit(digit))
                return std::nullopt;
            value = value * 10 + (digit - '0');
        }
        return value;
    };
    const std::optional<int> row = number(body.substr(0, separator));
    const std::optional<int> column = number(body.substr(separator + 1));
    if (!row || !column)
        return std::nullopt;
    return CellPosition{*row, *column};
}

// For reading an answer: no echo, no line editing, no waiting in read.
termios answerModes(termios modes)
{
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// For putting keys back: a byte pushed goes through the line discipline as
// if typed again, so nothing may act on it: no signal key, no conversion of
// CR, case or the eighth bit. Line editing stays as it is, for turning it on
// would make all that waits one line; with it, each byte but a line end
// goes back quoted (pushQuote).
termios pushModes(termios modes)
{
    const bool editing = (modes.c_lflag & ICANON) != 0;
    modes = answerModes(modes);
    modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN | ECHONL);
    modes.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | PARMRK);
    if (editing) {
        modes.c_lflag |= ICANON | IEXTEN;
        if (modes.c_cc[VLNEXT] == _POSIX_VDISABLE)
            modes.c_cc[VLNEXT] = pushQuote;
    }
    return modes;
}

// Whether a line read with line editing on ends in the byte that ended it;
// a line that Ctrl+D ended comes without it.
bool endsItsLine(char last, const termios& modes)
{
    const auto is = [last](cc_t character) {
        return character != _POSIX_VDISABLE && last == static_cast<char>(character);
    };
    return last == '\n' || is(modes.c_cc[VEOL]) || ((modes.c_lflag & IEXTEN) != 0 && is(modes.c_cc[VEOL2]));
}

}  // namespace

std::string withoutCursorReports(std::string_view bytes)
{
    std::string kept;
    std::size_t next = 0;
    while (next < bytes.size()) {
        if (bytes[next] == '\x1b' && next + 1 < bytes.size() && bytes[next + 1] == '[') {
            const ReportShape shape = reportShape(bytes, next);
            if (shape.complete) {
                next = shape.end + 1;
                continue;
            }
            if (shape.end == bytes.size() || bytes[shape.end] == '\x1b') {
                next = shape.end;
                continue;
            }
        }
        kept.push_back(bytes[next]);
        ++next;
    }
    return kept;
}

std::size_t unfinishedReport(std::string_view bytes)
{
    const std::size_t escape = bytes.rfind('\x1b');
    if (escape == std::string_view::npos)
        return bytes.size();
    const ReportShape shape = reportShape(bytes, escape);
    const bool reportSoFar = escape + 1 == bytes.size() || shape.end == bytes.size();
    return reportSoFar ? escape : bytes.size();
}

std::optional<CellPosition> CursorQuery::readAnswer(int terminal, std::chrono::steady_clock::time_point deadline,
    std::string& received, bool alone)
{
    for (std::size_t count = 0; count < longestAnswerRead;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - calls_.now());
        const int ready = calls_.waitForInput(terminal, static_cast<int>(std::max<long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char byte = 0;
        const ssize_t read = calls_.read(terminal, &byte, 1);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        received.push_back(byte);
        ++count;
        if (const std::optional<CellPosition> position = reportAtEnd(received))
            return position;
        if (alone && unfinishedReport(received) != 0)
            break;
    }
    return std::nullopt;
}

void CursorQuery::readWaiting(int terminal, std::string& received)
{
    while (received.size() < longestQueueRead && calls_.waitForInput(terminal, 0) > 0) {
        char byte = 0;
        if (calls_.read(terminal, &byte, 1) != 1)
            break;
        received.push_back(byte);
    }
}

// A read with line editing on gives one whole line; the end of a line that
// Ctrl+D ended is not among its bytes, and an empty one reads as 0 bytes.
void CursorQuery::readLines(int terminal, const termios& modes, std::string& received)
{
    if ((modes.c_lflag & ICANON) == 0)
        return;
    const char endOfFile = modes.c_cc[VEOF] != _POSIX_VDISABLE ? static_cast<char>(modes.c_cc[VEOF]) : '\x04';
    // A terminal that has hung up reads as endless empty lines.
    for (std::size_t lines = 0; received.size() < longestQueueRead && lines < longestQueueRead; ++lines) {
        if (calls_.waitForInput(terminal, 0) <= 0)
            break;
        std::array<char, longestQueueRead> line{};
        const ssize_t read = calls_.read(terminal, line.data(), line.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            break;
        received.append(line.data(), static_cast<std::size_t>(read));
        if (read == 0 || !endsItsLine(received.back(), modes))
            received.push_back(endOfFile);
    }
}

// Keys typed ahead go back into the input queue, where the kernel allows it,
// with the modes that keep every byte as it is; then `modes` are in force
// again.
void CursorQuery::pushBack(int terminal, const termios& modes, std::string_view typed)
{
    if (typed.empty() || !pushBackWorks_)
        return;
    const termios pushing = pushModes(modes);
    if (calls_.setModes(terminal, pushing) != 0) {
        pushBackWorks_ = false;
        return;
    }
    const bool quoted = (pushing.c_lflag & ICANON) != 0;
    for (const char byte : typed) {
        if ((quoted && byte != '\n' && calls_.pushInput(terminal, static_cast<char>(pushing.c_cc[VLNEXT])) != 0) ||
            calls_.pushInput(terminal, byte) != 0) {
            pushBackWorks_ = false;
            break;
        }
    }
    calls_.setModes(terminal, modes);
}

std::optional<CellPosition> CursorQuery::ask(int terminal, const termios& found)
{
    askedAt_ = calls_.now();
    // A failed push would be the first sign too late: what it was to give
    // back is gone by then.
    pushBackWorks_ = calls_.probePushInput(terminal) == 0;
    std::string received;
    if (pushBackWorks_)
        readLines(terminal, found, received);
    std::optional<CellPosition> position;
    if (calls_.setModes(terminal, answerModes(found)) == 0 &&
        (pushBackWorks_ || calls_.waitForInput(terminal, 0) == 0) && writeAll(calls_, terminal, "\x1b[6n")) {
        asked_ = true;
        position = readAnswer(terminal, askedAt_ + answerTimeOut, received, !pushBackWorks_);
        answered_ = position.has_value();
        if (pushBackWorks_) {
            readWaiting(terminal, received);
            const std::size_t unfinished = unfinishedReport(received);
            unfinished_ = received.substr(unfinished);
            received.resize(unfinished);
        }
    }
    pushBack(terminal, found, withoutCursorReports(received));
    return position;
}

// A report left in the queue would reach the shell as typed input.
void CursorQuery::dropReports(int terminal, const termios& modes)
{
    asked_ = false;
    const SignalsHeld stops(calls_, stopSignal());
    std::string received = std::move(unfinished_);
    readLines(terminal, modes, received);
    if (calls_.setModes(terminal, answerModes(modes)) == 0) {
        if (!answered_)
            readAnswer(terminal, std::max(calls_.now(), askedAt_ + lateAnswerLimit), received);
        readWaiting(terminal, received);
    }
    pushBack(terminal, modes, withoutCursorReports(received));
}

}  // namespace kolla::platform
