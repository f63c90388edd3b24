/*
 * Finds the terminal's cursor by sending a query and picking the report out of the input, where it
 * comes mixed with typed keys. ask() leaves state behind for dropReports(): whether and when the
 * question went out, whether it was answered, and the tail of a report cut off midway. Both switch
 * the modes, gather bytes, filter them with withoutCursorReports() and push the keys back; neither
 * puts the modes back itself.
 */
#include "platform/linux/cursor_query_linux.h"

#include <algorithm>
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
    // ESC [ 5 ; 1 R is complete; ESC [ R or ESC [ 5 R lacks a number and so does not count as a
    // report.
    shape.complete = shape.end < bytes.size() && bytes[shape.end] == 'R' && rowDigits > 0 && columnDigits > 0;
    return shape;
}

// The report ESC [ row ; column R that ends the bytes.
std::optional<CellPosition> reportAtEnd(std::string_view received)
{
    if (received.empty() || received.back() != 'R')
        return std::nullopt;
    // The last introducer counts, so typed keys or a report cut short ahead of this one do not
    // spoil it: ESC [ 3 ESC [ 5 ; 1 R gives row 5, column 1.
    const std::size_t introducer = received.rfind("\x1b[");
    if (introducer == std::string_view::npos)
        return std::nullopt;
    // The 3 bytes left out are ESC, [ and the final R: of the 8 bytes ESC [ 12;40R the body is the
    // 5 bytes 12;40.
    const std::string_view body = received.substr(introducer + 2, received.size() - introducer - 3);
    const std::size_t separator = body.find(';');
    if (separator == std::string_view::npos)
        return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<int> {
        // Five digits give at most 99999, so the sum below cannot overflow.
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
            // A report cut short is dropped up to the next ESC, which is then looked at afresh.
            // Any other byte there, as in the arrow key ESC [ A, means a key, and its bytes are
            // kept one by one.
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
    // For "ab" ESC "[12" this gives 2, where the ESC stands; for ESC [ A it gives the size 3, as
    // the A rules a report out.
    const bool reportSoFar = escape + 1 == bytes.size() || shape.end == bytes.size();
    return reportSoFar ? escape : bytes.size();
}

std::optional<CellPosition> CursorQuery::readAnswer(int terminal, std::chrono::steady_clock::time_point deadline,
    std::string& received)
{
    for (std::size_t count = 0; count < longestAnswerRead;) {
        // Rounded up, so that a rest of 0.4 ms still waits 1 ms instead of ending early. It is
        // computed anew on each pass, so an interrupted wait does not extend the deadline; once
        // that has passed, the wait is 0 and only bytes already there are read.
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

// Keys typed ahead go back into the input queue, where the kernel allows it.
void CursorQuery::pushBack(int terminal, std::string_view typed)
{
    for (const char byte : typed) {
        if (calls_.pushInput(terminal, byte) != 0) {
            pushBackWorks_ = false;
            return;
        }
    }
}

std::optional<CellPosition> CursorQuery::ask(int terminal, const termios& found)
{
    // Taken before the question goes out, as both this deadline and the later one in dropReports()
    // count from it.
    askedAt_ = calls_.now();
    if (calls_.setModes(terminal, answerModes(found)) != 0 || !writeAll(calls_, terminal, "\x1b[6n"))
        return std::nullopt;
    asked_ = true;
    std::string received;
    const std::optional<CellPosition> position = readAnswer(terminal, askedAt_ + answerTimeOut, received);
    answered_ = position.has_value();
    // The queue is emptied before anything goes back, or keys pushed back would land behind those
    // still waiting and change order.
    readWaiting(terminal, received);
    // With "x" ESC "[12" received, the x goes back now and the rest waits in unfinished_, where
    // dropReports() can join it to a late ";5R". A lone ESC is held as well, and goes back from
    // there if it proves to be a key.
    const std::size_t unfinished = unfinishedReport(received);
    unfinished_ = received.substr(unfinished);
    received.resize(unfinished);
    pushBack(terminal, withoutCursorReports(received));
    return position;
}

// A report left in the queue would reach the shell as typed input.
void CursorQuery::dropReports(int terminal, const termios& modes)
{
    asked_ = false;
    const SignalsHeld stops(calls_, stopSignal());
    if (calls_.setModes(terminal, answerModes(modes)) != 0)
        return;
    std::string received = std::move(unfinished_);
    // Called 400 ms after the question, this waits up to 600 ms more; called after 3 s, the
    // deadline is now and it does not wait. The held start is already in `received`, so a report
    // split between the two reads is recognised whole.
    if (!answered_)
        readAnswer(terminal, std::max(calls_.now(), askedAt_ + lateAnswerLimit), received);
    readWaiting(terminal, received);
    pushBack(terminal, withoutCursorReports(received));
}

}  // namespace kolla::platform
