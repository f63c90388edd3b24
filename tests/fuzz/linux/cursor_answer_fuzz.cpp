// The cursor query through the fake terminal, with typed keys before the
// question, around the answer and inside it, arriving at arbitrary times
// within the wait, with line editing on and off. What the shell then reads
// is checked against a filter written straight from the report's shape: the
// keys as the line discipline turns them into input, without the first
// report among them; every other byte reaches the shell unchanged and in
// order, and the modes come back as found.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/linux/fake_session_calls.h"
#include "platform/linux/session_linux.h"

namespace {

using namespace std::chrono_literals;
using kolla::platform::TerminalSession;
using kolla::testing::FakeSessionCalls;

// The case, for the report of a failure.
std::string caseShown;

[[noreturn]] void fail(const char* what, const std::string& got, const std::string& expected)
{
    const auto show = [](const std::string& bytes) {
        std::string shown;
        for (const unsigned char byte : bytes) {
            char hex[8];
            std::snprintf(hex, sizeof hex, byte >= 0x20 && byte < 0x7f ? "%c" : "<%02x>", byte);
            shown += hex;
        }
        return shown;
    };
    std::fprintf(stderr, "%s\n  got      %s\n  expected %s\n  case     %s\n", what, show(got).c_str(),
        show(expected).c_str(), show(caseShown).c_str());
    std::abort();
}

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// Where the first report ESC [ digits, one ';' at most, R begins and ends,
// looked for from the start.
std::optional<std::pair<std::size_t, std::size_t>> firstReport(std::string_view bytes)
{
    for (std::size_t start = 0; start + 2 < bytes.size(); ++start) {
        if (bytes[start] != '\x1b' || bytes[start + 1] != '[')
            continue;
        std::size_t end = start + 2;
        int separators = 0;
        while (end < bytes.size() && (isDigit(bytes[end]) || (bytes[end] == ';' && separators++ == 0)))
            ++end;
        if (end < bytes.size() && bytes[end] == 'R')
            return std::pair{start, end + 1};
    }
    return std::nullopt;
}

// The keys that the fuzzer types. With line editing on, none that edits or
// quotes: the line discipline would apply it to the answer's bytes, which a
// terminal sending the answer whole never exposes to editing. Signal keys
// are no input at all.
char key(FuzzedDataProvider& data, bool editing)
{
    static constexpr std::string_view plain = "ab1;[\x1bR\r\x04x5";
    static constexpr std::string_view raw = "ab1;[\x1bR\r\x04x5\x7f\x16\n";
    const std::string_view keys = editing ? plain : raw;
    return keys[data.ConsumeIntegralInRange<std::size_t>(0, keys.size() - 1)];
}

bool endsLine(char byte)
{
    return byte == '\r' || byte == '\x04' || byte == 'R';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const bool editing = data.ConsumeBool();
    termios found = FakeSessionCalls::shellModes();
    if (!editing)
        found.c_lflag &= ~static_cast<tcflag_t>(ICANON);

    // Half a line typed before the question: with line editing a finished
    // line, and without it any key, would keep the question from being asked.
    std::string before;
    for (std::size_t count = data.ConsumeIntegralInRange<std::size_t>(0, 8); count > 0; --count) {
        const char typed = key(data, editing);
        if (!endsLine(typed))
            before.push_back(typed);
    }
    if (!editing)
        before.clear();

    // The arrivals after the question, in time order within the wait: keys
    // and the pieces of an answer, which keys may come between.
    const std::string answer = "\x1b[" + std::to_string(data.ConsumeIntegralInRange(0, 120)) + ";" +
        std::to_string(data.ConsumeIntegralInRange(0, 300)) + "R";
    std::string stream;
    std::vector<std::pair<std::chrono::milliseconds, std::string>> arrivals;
    std::chrono::milliseconds at{0};
    std::size_t answerSent = 0;
    while (data.remaining_bytes() > 0 && arrivals.size() < 24) {
        // Keys one at a time and apart: keys in the very burst that ends the
        // answer would come before what goes back.
        at += std::chrono::milliseconds(data.ConsumeIntegralInRange(1, 40));
        std::string piece;
        if (data.ConsumeBool() && answerSent < answer.size()) {
            const std::size_t count = data.ConsumeIntegralInRange<std::size_t>(1, answer.size() - answerSent);
            piece = answer.substr(answerSent, count);
            answerSent += count;
        } else {
            piece.push_back(key(data, editing));
        }
        stream += piece;
        arrivals.emplace_back(at, piece);
    }
    if (at >= TerminalSession::answerTimeOut)
        return 0;
    const std::optional<std::pair<std::size_t, std::size_t>> report = firstReport(before + stream);
    // Without an answer, lines read while waiting go back behind a half line
    // typed after them: the kernel puts keys back at the queue's end.
    if (editing && !report && !stream.empty() && !endsLine(stream.back()))
        return 0;

    caseShown = std::string(editing ? "editing" : "raw") + ", before: " + before;
    for (const auto& [delay, piece] : arrivals)
        caseShown += ", " + std::to_string(delay.count()) + " ms: " + piece;
    FakeSessionCalls calls;
    calls.modesOf(FakeSessionCalls::terminal) = found;
    {
        TerminalSession session{calls};
        session.installHandlers();
        calls.type(before);
        for (const auto& [delay, piece] : arrivals)
            calls.arriveAfterQuestion(delay, piece);
        if (!session.connect())
            fail("no terminal", "", "");
        session.askCursor();
        session.startRun("", "");
        calls.clock += 2s;
        session.end("");
        session.removeHandlers();
    }

    // The same keys with nobody reading them, the report taken out.
    FakeSessionCalls alone;
    alone.modesOf(FakeSessionCalls::terminal) = found;
    std::string typed = before + stream;
    if (report)
        typed.erase(report->first, report->second - report->first);
    alone.type(typed);
    const std::string expected = alone.shellInput();
    const std::string got = calls.shellInput();
    if (got != expected)
        fail("the shell's input differs", got, expected);
    const termios& after = calls.modesOf(FakeSessionCalls::terminal);
    if (after.c_lflag != found.c_lflag || after.c_iflag != found.c_iflag ||
        !std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(found.c_cc)))
        fail("the modes differ from those found", "", "");
    if (calls.lineEditingSwitches != 0)
        fail("line editing was switched", "", "");
    return 0;
}
