// Keys typed before, with and during a run reach the next program as they
// would with `sleep` in the program's place: the same typing script is
// played around the program and around `sleep` of the same length, each in
// a pseudo terminal of its own, and what a line editor then reads from the
// queue, how the command ended and the terminal's modes must be the same.
// The terminal's answer to the cursor question is scripted: at once, late,
// in pieces across the wait for it, cut short, garbled, another reply, none.
// The kernel's own result, what the shell gets after `sleep`, is pinned too,
// so that a script that typed nothing cannot pass. A row's last column names
// what goes wrong where a program reads typed keys out of the queue and puts
// them back, or switches line editing while keys wait.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/detached_run.h"
#include "e2e/typed_run.h"
#include "support/bytes.h"

namespace kolla::e2e {
namespace {

using namespace std::chrono_literals;
using kolla::testing::Bytes;

TypedStep keys(int at, std::string bytes)
{
    return {TypedStep::Kind::keys, Milliseconds(at), std::move(bytes)};
}

TypedStep keysAfterQuestion(int at, std::string bytes)
{
    return {TypedStep::Kind::keysAfterQuestion, Milliseconds(at), std::move(bytes)};
}

TypedStep answer(int at, std::string bytes)
{
    return {TypedStep::Kind::answer, Milliseconds(at), std::move(bytes)};
}

TypedStep signalAfterQuestion(int at, int signal)
{
    return {TypedStep::Kind::signalAfterQuestion, Milliseconds(at), {}, signal};
}

const std::string report = "\x1b[5;1R";

// Where the kernel leaves no way to give the shell exactly what it gets
// after `sleep`, the manual names the window that remains, and the row holds
// the program to the closest: no typed key lost or altered, and only bytes
// of the terminal's answer besides.
enum class Window {
    // Exactly as after `sleep`.
    none,
    // The typed keys in their order, bytes of the answer in between.
    answerBytesRemain,
    // The typed keys, but those of the burst that ended the answer may come
    // before the keys put back.
    burstReordered,
};

struct DifferentialCase {
    std::string name;
    TypingScript script;
    bool pushBackRefused = false;
    // What the shell gets after `sleep`: the kernel's own handling.
    std::string reference;
    std::string referenceEnd = "exit 0";
    // What goes wrong where the queue is read out and put back; empty for
    // the typing that such a program gets right as well.
    std::string guardsAgainst;
    Window window = Window::none;

    friend void PrintTo(const DifferentialCase& row, std::ostream* out) { *out << row.name; }
};

// Lines of 40 bytes each, numbered from `first` on, ended by the Enter key
// or, as a line editor reads them after the line discipline's conversion,
// by a line feed.
std::string pastedLines(int first, int end, char lineEnd)
{
    std::string lines;
    char line[64];
    for (int number = first; number < end; ++number) {
        std::snprintf(line, sizeof line, "echo pasted line %03d of many, forty byt%c", number, lineEnd);
        lines += line;
    }
    return lines;
}

// A paste of `count` lines as the line editor reads it: the 102 lines that
// fit into the queue's 4,095 bytes converted; the rest waited outside the
// queue and reaches the line discipline only once the editor reads, with the
// conversion of CR off.
std::string pasteAsRead(int count)
{
    return pastedLines(0, 102, '\n') + pastedLines(102, count, '\r');
}

std::vector<DifferentialCase> cases()
{
    std::vector<DifferentialCase> rows;
    const auto add = [&rows](std::string name, TypingScript script, bool refused, std::string reference,
                         std::string end, std::string finding) {
        if (refused)
            name += "PushBackRefused";
        rows.push_back(
            {std::move(name), std::move(script), refused, std::move(reference), std::move(end), std::move(finding)});
    };
    const auto allowed = [&add](std::string name, TypingScript script, std::string reference,
                             std::string end = "exit 0", std::string finding = {}) {
        add(std::move(name), std::move(script), false, std::move(reference), std::move(end), std::move(finding));
    };
    const auto refused = [&add](std::string name, TypingScript script, std::string reference,
                             std::string end = "exit 0", std::string finding = {}) {
        add(std::move(name), std::move(script), true, std::move(reference), std::move(end), std::move(finding));
    };
    const auto both = [&allowed, &refused](const std::string& name, const TypingScript& script,
                          const std::string& reference, const std::string& end = "exit 0",
                          const std::string& finding = {}) {
        allowed(name, script, reference, end, finding);
        refused(name, script, reference, end, finding);
    };

    const auto withinWindow = [&rows](Window window) { rows.back().window = window; };

    // Typing that reading the queue out and putting it back gets right too.
    both("ALineTypedBefore", {{}, "echo one\r", {answer(0, report)}}, "echo one\n");
    both("AnUnfinishedLineTypedBefore", {{}, "ech", {answer(0, report)}}, "ech");
    both("KeysDuringTheRun", {{}, {}, {answer(0, report), keysAfterQuestion(100, "echo two\r")}}, "echo two\n");
    both("LinesBeforeAndDuringTheRun", {{}, "echo one\r", {answer(0, report), keys(300, "echo two\r")}},
        "echo one\necho two\n");
    both("QuotedInterruptDuringTheRun", {{}, {}, {answer(0, report), keysAfterQuestion(100, "\x16\x03x")}}, "\x03x");
    both("EditedDuringTheRun", {{}, {}, {answer(0, report), keysAfterQuestion(100, "lx\x7fs\r")}}, "ls\n");
    allowed("EditedAcrossTheStart", {{}, "echo abc", {answer(0, report), keysAfterQuestion(100, "\x7f\x7fX\r")}},
        "echo aX\n");
    both("SignalAfterKeys",
        {{}, {}, {answer(0, report), keysAfterQuestion(100, "echo hi\r"), signalAfterQuestion(300, SIGTERM)}},
        "echo hi\n", "signal 15");
    both("KeysAfterTheWaitForAnAnswerThatNeverComes", {{}, {}, {keysAfterQuestion(700, "ls\r")}, 1300ms}, "ls\n");

    refused("KeysWithTheEnter", {"echo ab", {}, {answer(0, report)}}, "echo ab");
    refused("EndOfFileTypedBefore", {{}, "\x04", {answer(0, report)}}, std::string(1, '\0'));
    refused("PasteOfMoreThanTheQueueDuringTheRun",
        {{}, {}, {answer(0, report), keysAfterQuestion(100, pastedLines(0, 110, '\r'))}, 800ms}, pasteAsRead(110));
    refused("PasteOfMoreThanTheQueueBeforeTheStart", {{}, pastedLines(0, 165, '\r'), {answer(0, report)}, 800ms},
        pasteAsRead(165));
    allowed("AnswerAfterOneAndAHalfSecondsDuringALongRun",
        {{}, {}, {keysAfterQuestion(100, "ls"), answer(1500, report)}, 2000ms}, "ls");

    // Typing that reading the queue out and putting it back gets wrong.
    allowed("PasteOfMoreThanTheQueueDuringTheRun",
        {{}, {}, {answer(0, report), keysAfterQuestion(100, pastedLines(0, 110, '\r'))}, 800ms}, pasteAsRead(110),
        "exit 0", "lines reordered, some lost");
    allowed("PasteOfMoreThanTheQueueBeforeTheStart", {{}, pastedLines(0, 165, '\r'), {answer(0, report)}, 800ms},
        pasteAsRead(165), "exit 0", "4,095 bytes of 6,600 arrive");
    allowed("KeysWithTheEnter", {"echo ab", {}, {answer(0, report)}}, "echo ab", "exit 0", "a Ctrl+D (04h) appended");
    allowed("AQueueFullLineTypedBefore", {{}, std::string(4200, 'x'), {answer(0, report)}}, std::string(4095, 'x'),
        "exit 0", "04h in front of the line's tail");
    refused("EditedAcrossTheStart", {{}, "echo abc", {answer(0, report), keysAfterQuestion(100, "\x7f\x7fX\r")}},
        "echo aX\n", "exit 0", "the keys typed before became a line of their own: echo abcX");
    refused("WordErasedAcrossTheStart", {{}, "echo abc def", {answer(0, report), keysAfterQuestion(100, "\x17X\r")}},
        "echo abc X\n", "exit 0", "Ctrl+W cannot reach the words typed before");
    refused("LineKilledAcrossTheStart", {{}, "echo abc", {answer(0, report), keysAfterQuestion(100, "\x15ls\r")}},
        "ls\n", "exit 0", "Ctrl+U cannot reach the line typed before");
    both("EndOfFileEndingALineDuringTheRun", {{}, {}, {answer(0, report), keysAfterQuestion(100, "ab\x04")}},
        std::string("ab\0", 3), "exit 0", "ab and 04h");
    both("EndOfFileDuringTheRun", {{}, {}, {answer(0, report), keysAfterQuestion(100, "\x04")}}, std::string(1, '\0'),
        "exit 0", "04h, which a shell takes as end of input");
    both("QuotedInterruptWhileTheAnswerComes",
        {{}, {}, {keysAfterQuestion(50, "\x16\x03"), answer(300, report)}, 800ms}, "\x03", "exit 0",
        "the program is killed by SIGINT");
    both("QuotedQuitWhileTheAnswerComes", {{}, {}, {keysAfterQuestion(50, "\x16\x1c"), answer(300, report)}, 800ms},
        "\x1c", "exit 0", "the program is killed by SIGQUIT");
    both("QuotedStopWhileTheAnswerComes", {{}, {}, {keysAfterQuestion(50, "\x16\x1a"), answer(300, report)}, 800ms},
        "\x1a", "exit 0", "the program is stopped");
    both("EditedWhileTheAnswerComes", {{}, {}, {keysAfterQuestion(50, "lx\x7fs\r"), answer(300, report)}, 800ms},
        "ls\n", "exit 0", "Backspace reaches the shell as a byte; refused: the first key lost");
    allowed("EscapeAfterKeysWithNoAnswer",
        {{}, {}, {keysAfterQuestion(100, "abc"), keysAfterQuestion(200, "\x1b")}, 1300ms}, "abc\x1b", "exit 0",
        "the Escape comes first");
    // An answer cut in two or without its R stays within a window that
    // remains: its bytes reach the shell as sent, with no key lost.
    allowed("AnswerSplitAcrossTheWait",
        {{}, {}, {answer(0, "\x1b[2"), keysAfterQuestion(200, "echo hi\r"), answer(700, ";1R")}, 1200ms}, "echo hi\n",
        "exit 0");
    withinWindow(Window::answerBytesRemain);
    allowed("AnswerWithoutItsR", {{}, {}, {answer(0, "\x1b[5;5"), keysAfterQuestion(200, "echo hi\r")}, 1300ms},
        "echo hi\n");
    withinWindow(Window::answerBytesRemain);
    allowed("AnswerTailHeldAtTheWaitsEnd",
        {{}, {}, {keysAfterQuestion(100, "ab"), answer(400, "\x1b[5;"), answer(600, "1R")}, 1200ms}, "ab", "exit 0",
        "ESC[5;ab1R");
    allowed("KeysLikeAnAnswersTail", {{}, {}, {keysAfterQuestion(100, "1R"), answer(450, "\x1b[5;")}, 1300ms}, "1R",
        "exit 0", "nothing arrives");
    withinWindow(Window::answerBytesRemain);
    allowed("EscapesAroundTheAnswer",
        {{}, {}, {keysAfterQuestion(0, "\x1b"), answer(0, report), keysAfterQuestion(0, "[")}}, "\x1b[", "exit 0",
        "the second pass of the report filter drops ESC[");
    withinWindow(Window::burstReordered);
    for (const auto& [name, signal] : {std::pair{"Terminate", SIGTERM}, {"Hangup", SIGHUP}, {"Quit", SIGQUIT}}) {
        allowed(std::string(name) + "WhileTheAnswerComes",
            {{}, {}, {keysAfterQuestion(20, "echo hi\r"), signalAfterQuestion(100, signal), answer(300, report)}},
            "echo hi\n", "signal " + std::to_string(signal), "the keys are lost, the report arrives");
        withinWindow(Window::answerBytesRemain);
    }
    // So does an answer that comes after the program has ended, and any other reply.
    allowed("AnswerAfterOneAndAHalfSeconds", {{}, {}, {keysAfterQuestion(100, "ls"), answer(1500, report)}}, "ls",
        "exit 0");
    withinWindow(Window::answerBytesRemain);
    allowed("AnswerWithoutAColumn", {{}, {}, {answer(0, "\x1b[12;R"), keysAfterQuestion(100, "ls")}}, "ls", "exit 0",
        "ESC[12;R arrives");
    allowed("OtherReplyInsteadOfAnAnswer",
        {{}, {}, {answer(0, "\x1b]11;rgb:0000/0000/0000\x1b\\"), keysAfterQuestion(100, "ls")}, 1300ms}, "ls", "exit 0",
        "");
    withinWindow(Window::answerBytesRemain);
    allowed("EndOfFileTypedBefore", {{}, "\x04", {answer(0, report)}}, std::string(1, '\0'), "exit 0",
        "04h; the kernel makes it an end-of-file mark, read as a NUL");
    return rows;
}

class KeysAsWithSleep : public ::testing::TestWithParam<DifferentialCase> {};

// All the terminal sent in answer, in the order it sent it.
std::string answerBytes(const TypingScript& script)
{
    std::string bytes;
    for (const TypedStep& step : script.steps)
        if (step.kind == TypedStep::Kind::answer)
            bytes += step.bytes;
    return bytes;
}

// Whether `received` is `typed` in its order with bytes of `answer`, in
// their order, in between.
bool typedWithAnswerBytesBetween(const std::string& received, const std::string& typed, const std::string& answer)
{
    std::set<std::tuple<std::size_t, std::size_t, std::size_t>> tried;
    const auto from = [&](const auto& self, std::size_t at, std::size_t key, std::size_t answered) -> bool {
        if (at == received.size())
            return key == typed.size();
        if (!tried.insert({at, key, answered}).second)
            return false;
        if (key < typed.size() && received[at] == typed[key] && self(self, at + 1, key + 1, answered))
            return true;
        for (std::size_t next = answered; next < answer.size(); ++next)
            if (answer[next] == received[at] && self(self, at + 1, key, next + 1))
                return true;
        return false;
    };
    return from(from, 0, 0, 0);
}

// Whether `received` holds every byte of `typed`, in any order, and
// otherwise only bytes of `answer`.
bool typedInAnyOrderWithAnswerBytes(const std::string& received, const std::string& typed, const std::string& answer)
{
    std::array<int, 256> left{};
    for (const char byte : received)
        ++left[static_cast<unsigned char>(byte)];
    for (const char byte : typed)
        if (--left[static_cast<unsigned char>(byte)] < 0)
            return false;
    for (const char byte : answer)
        if (left[static_cast<unsigned char>(byte)] > 0)
            --left[static_cast<unsigned char>(byte)];
    return std::all_of(left.begin(), left.end(), [](int count) { return count == 0; });
}

std::string seconds(Milliseconds time)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(time.count()) / 1000);
    return text;
}

TEST_P(KeysAsWithSleep, ReachTheNextProgramAsAfterSleep)
{
    const DifferentialCase& row = GetParam();
    std::vector<std::string> launcher;
    if (row.pushBackRefused)
        launcher.push_back(KOLLA_WITHOUT_PUSH_BACK);

    TemporaryDirectory kollaDirectory;
    kollaDirectory.write("b.txt", "x = 2\r\n");
    const std::filesystem::path fifo = kollaDirectory.path() / "a.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TypedCommand kolla{launcher, kollaDirectory.path(), fifo};
    kolla.arguments.insert(kolla.arguments.end(), {KOLLA_BINARY, "a.txt", "b.txt"});
    const TypedOutcome withKolla = runTyped(kolla, row.script, 250ms);

    TemporaryDirectory sleepDirectory;
    TypedCommand sleep{launcher, sleepDirectory.path(), std::nullopt};
    sleep.arguments.insert(sleep.arguments.end(), {"sleep", seconds(row.script.runFor)});
    const TypedOutcome withSleep = runTyped(sleep, row.script, withKolla.questionAt);

    SCOPED_TRACE(row.guardsAgainst.empty() ? std::string("typing that a reader of the queue gets right too")
                                           : "guards against: " + row.guardsAgainst);
    SCOPED_TRACE(withKolla.asked ? "the program asked after " + std::to_string(withKolla.questionAt.count()) + " ms"
                                 : "the program did not ask");
    EXPECT_EQ(Bytes{withSleep.shellGets}, Bytes{row.reference}) << "the shell's input after sleep";
    EXPECT_EQ(withSleep.end, row.referenceEnd);
    EXPECT_EQ(withSleep.modesAfter, withSleep.modesBefore);

    switch (row.window) {
    case Window::none:
        EXPECT_EQ(Bytes{withKolla.shellGets}, Bytes{withSleep.shellGets}) << "the shell's input after the program";
        break;
    case Window::answerBytesRemain:
        EXPECT_TRUE(typedWithAnswerBytesBetween(withKolla.shellGets, withSleep.shellGets, answerBytes(row.script)))
            << "the shell's input after the program: " << ::testing::PrintToString(Bytes{withKolla.shellGets})
            << ", where the keys of " << ::testing::PrintToString(Bytes{withSleep.shellGets})
            << " must stand in their order, with only bytes of the answer between them";
        break;
    case Window::burstReordered:
        EXPECT_TRUE(typedInAnyOrderWithAnswerBytes(withKolla.shellGets, withSleep.shellGets, answerBytes(row.script)))
            << "the shell's input after the program: " << ::testing::PrintToString(Bytes{withKolla.shellGets})
            << ", where every key of " << ::testing::PrintToString(Bytes{withSleep.shellGets})
            << " must stand, with only bytes of the answer besides";
        break;
    }
    EXPECT_EQ(withKolla.end, withSleep.end);
    EXPECT_EQ(withKolla.modesAfter, withKolla.modesBefore) << "the modes given back";
}

INSTANTIATE_TEST_SUITE_P(Differential, KeysAsWithSleep, ::testing::ValuesIn(cases()),
    [](const ::testing::TestParamInfo<DifferentialCase>& info) { return info.param.name; });

// The same comparison with a real shell that starts the command and then
// reads the keys: what it ran (each typed command appends a line to the
// file `ran`), how it ended, what was left in the queue and the modes.
struct ShellCase {
    std::string name;
    std::vector<std::string> shells;
    // The command line runs this much time before the command itself
    // (`sleep 0.3; kolla ...`), so that keys can be typed before its start.
    Milliseconds before{0};
    TypingScript script;
    bool pushBackRefused = false;
    std::string ran;
    std::string guardsAgainst;
};

struct ShellRow {
    ShellCase row;
    std::string shell;

    friend void PrintTo(const ShellRow& row, std::ostream* out) { *out << row.shell << " " << row.row.name; }
};

std::vector<ShellRow> shellRows()
{
    const std::vector<std::string> all{"bash", "dash", "zsh"};
    // dash reads its lines with the terminal's line editing on, and so a
    // Ctrl+D at an empty line ends it after sleep too.
    const std::vector<std::string> lineEditors{"bash", "zsh"};
    std::string pasted;
    std::string pastedRan;
    for (int number = 0; number < 110; ++number) {
        char line[64];
        std::snprintf(line, sizeof line, "echo pasted line %03d of many, to the file >>ran\r", number);
        pasted += line;
        std::snprintf(line, sizeof line, "pasted line %03d of many, to the file\n", number);
        pastedRan += line;
    }
    const std::vector<ShellCase> cases{
        {"KeysDuringTheRun", all, {}, {{}, {}, {answer(0, report), keysAfterQuestion(100, "echo two >>ran\r")}}, false,
            "two\n", {}},
        {"KeysDuringTheRunPushBackRefused", all, {},
            {{}, {}, {answer(0, report), keysAfterQuestion(100, "echo two >>ran\r")}}, true, "two\n", {}},
        {"EditedAcrossTheStartPushBackRefused", all, 300ms,
            {{}, {}, {keys(100, "echo abc"), answer(0, report), keys(700, "\x7f\x7fX >>ran\r")}, 1000ms}, true, "aX\n",
            "runs echo abcX"},
        {"EndOfFileDuringTheRun", lineEditors, {},
            {{}, {}, {answer(0, report), keysAfterQuestion(100, "\x04"), keysAfterQuestion(200, "echo after >>ran\r")}},
            false, "after\n", "the shell ends"},
        {"EndOfFileDuringTheRunPushBackRefused", lineEditors, {},
            {{}, {}, {answer(0, report), keysAfterQuestion(100, "\x04"), keysAfterQuestion(200, "echo after >>ran\r")}},
            true, "after\n", "the shell ends"},
        {"PasteOfMoreThanTheQueueDuringTheRun", all, {},
            {{}, {}, {answer(0, report), keysAfterQuestion(100, pasted)}, 800ms}, false, pastedRan,
            "lines lost and reordered"},
    };
    std::vector<ShellRow> rows;
    for (const ShellCase& row : cases)
        for (const std::string& shell : row.shells)
            rows.push_back({row, shell});
    return rows;
}

class KeysAsWithSleepInAShell : public ::testing::TestWithParam<ShellRow> {
protected:
    // The shell's own command line, `line` typed at once with its Enter;
    // the shell ends once `exit` is typed well after the run.
    TypedOutcome runIn(const TemporaryDirectory& directory, const std::string& line, TypingScript script) const
    {
        const ShellRow& row = GetParam();
        TypedCommand command{{}, directory.path(), directory.path() / "a.txt", true};
        if (row.row.pushBackRefused)
            command.arguments.push_back(KOLLA_WITHOUT_PUSH_BACK);
        command.arguments.push_back(row.shell);
        if (row.shell == "bash")
            command.arguments.insert(command.arguments.end(), {"--norc", "--noprofile"});
        if (row.shell == "zsh")
            command.arguments.push_back("-f");
        command.arguments.push_back("-i");
        if (!std::filesystem::exists(command.directory / "a.txt"))
            command.fifo.reset();
        script.withTheEnter = line + "\r";
        script.steps.push_back(keys(static_cast<int>((script.runFor + 1000ms).count()), "\rexit\r"));
        script.runFor += row.row.before;
        return runTyped(command, script, 250ms + row.row.before);
    }
};

TEST_P(KeysAsWithSleepInAShell, RunWhatTheyRunAfterSleep)
{
    const ShellRow& row = GetParam();
    if (::system(("command -v " + row.shell + " >/dev/null").c_str()) != 0)
        GTEST_SKIP() << row.shell << " is not installed";
    const std::string before = row.row.before.count() > 0 ? "sleep " + seconds(row.row.before) + "; " : "";

    TemporaryDirectory kollaDirectory;
    kollaDirectory.write("b.txt", "x = 2\r\n");
    const std::filesystem::path fifo = kollaDirectory.path() / "a.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const TypedOutcome withKolla =
        runIn(kollaDirectory, before + std::string(KOLLA_BINARY) + " a.txt b.txt", row.row.script);

    TemporaryDirectory sleepDirectory;
    const TypedOutcome withSleep =
        runIn(sleepDirectory, before + "sleep " + seconds(row.row.script.runFor), row.row.script);

    SCOPED_TRACE(row.row.guardsAgainst.empty() ? std::string("typing that a reader of the queue gets right too")
                                               : "guards against: " + row.row.guardsAgainst);
    EXPECT_EQ(Bytes{sleepDirectory.read("ran").value_or("")}, Bytes{row.row.ran}) << "what the shell ran after sleep";
    EXPECT_EQ(withSleep.end, "exit 0");
    EXPECT_EQ(Bytes{kollaDirectory.read("ran").value_or("")}, Bytes{sleepDirectory.read("ran").value_or("")})
        << "what the shell ran after the program";
    EXPECT_EQ(withKolla.end, withSleep.end);
    EXPECT_EQ(Bytes{withKolla.shellGets}, Bytes{withSleep.shellGets}) << "what was left after the shell";
    EXPECT_EQ(withKolla.modesAfter, withSleep.modesAfter);
}

INSTANTIATE_TEST_SUITE_P(Shells, KeysAsWithSleepInAShell, ::testing::ValuesIn(shellRows()),
    [](const ::testing::TestParamInfo<ShellRow>& info) {
        std::string shell = info.param.shell;
        shell[0] = static_cast<char>(shell[0] - 'a' + 'A');
        return shell + "_" + info.param.row.name;
    });

}  // namespace
}  // namespace kolla::e2e
