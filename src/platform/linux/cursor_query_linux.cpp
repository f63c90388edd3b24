#include "platform/linux/cursor_query_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/linux/signal_hooks_linux.h"

namespace kolla::platform {

namespace {

// The answer is at most a dozen bytes; whatever else comes was typed ahead.
constexpr std::size_t longestAnswerRead = 256;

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

// For reading an answer: no echo, no line editing, no waiting in read.
termios answerModes(termios modes)
{
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    return modes;
}

}  // namespace

// Reads byte by byte, so that nothing after the answer is taken, until the
// answer is complete, the deadline has passed or the bound is reached.
CursorQuery::Answer CursorQuery::readAnswer(int terminal, std::chrono::steady_clock::time_point deadline)
{
    Answer answer;
    while (answer.received.size() < longestAnswerRead) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - calls_.now());
        const int ready = calls_.waitForInput(terminal, static_cast<int>(std::max<long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char byte = 0;
        const ssize_t count = calls_.read(terminal, &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        answer.received.push_back(byte);
        answer.position = parseCursorAnswer(answer.received, answer.start);
        if (answer.position)
            break;
    }
    return answer;
}

// What was typed around the answer, all of it that has come, so that it
// goes back in the order it was typed.
std::string CursorQuery::typedAround(int terminal, const Answer& answer)
{
    std::string typed = answer.received;
    if (!answer.position)
        return typed;
    typed.erase(answer.start);
    while (typed.size() < longestAnswerRead && calls_.waitForInput(terminal, 0) > 0) {
        char byte = 0;
        if (calls_.read(terminal, &byte, 1) != 1)
            break;
        typed.push_back(byte);
    }
    return typed;
}

// Keys typed ahead go back into the input queue, where the kernel allows it.
void CursorQuery::pushBack(int terminal, std::string_view typed)
{
    for (const char byte : typed) {
        if (calls_.pushInput(terminal, byte) != 0)
            break;
    }
}

std::optional<CellPosition> CursorQuery::ask(int terminal, const termios& found)
{
    askedAt_ = calls_.now();
    if (calls_.setModes(terminal, answerModes(found)) != 0 || !writeAll(calls_, terminal, "\x1b[6n"))
        return std::nullopt;
    const Answer answer = readAnswer(terminal, askedAt_ + answerTimeOut);
    pushBack(terminal, typedAround(terminal, answer));
    lateAnswerPossible_ = !answer.position;
    return answer.position;
}

// An answer that missed the wait would reach the shell as typed input: it is
// taken from the input queue now, what was typed around it put back.
void CursorQuery::dropLateAnswer(int terminal, const termios& modes)
{
    lateAnswerPossible_ = false;
    const SignalsHeld stops(calls_, stopSignal());
    if (calls_.setModes(terminal, answerModes(modes)) != 0)
        return;
    pushBack(terminal, typedAround(terminal, readAnswer(terminal, std::max(calls_.now(), askedAt_ + lateAnswerLimit))));
}

}  // namespace kolla::platform
