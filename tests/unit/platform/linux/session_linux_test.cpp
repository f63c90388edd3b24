// The terminal session through a fake of its system calls: each state, how
// a run takes the terminal and gives it back, a signal arriving in each
// state, Ctrl+Z, a late cursor report and the raw mode of input terminals.

#include "platform/linux/session_linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fakes/linux/fake_session_calls.h"

namespace kolla::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeSessionCalls;

const std::string question = "\x1b[6n";
const std::string resumeBytes = "<take again>";
const std::string restoreBytes = "<give back>";
const std::string finalBytes = "<final>";

bool sameModes(const termios& left, const termios& right)
{
    return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag && left.c_lflag == right.c_lflag &&
        std::equal(std::begin(left.c_cc), std::end(left.c_cc), std::begin(right.c_cc));
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { session.installHandlers(); }

    // Connects and asks, the answer coming at once, then starts the run.
    void startRun()
    {
        calls.arriveAfterQuestion(1ms, "\x1b[5;1R");
        ASSERT_TRUE(session.connect());
        ASSERT_EQ(session.askCursor(), (CellPosition{5, 1}));
        session.startRun(resumeBytes, restoreBytes);
        ASSERT_EQ(session.state(), SessionState::running);
        calls.written.clear();
    }

    bool terminalAsFound() { return sameModes(calls.modesOf(FakeSessionCalls::terminal), shell); }

    void expectRunModes()
    {
        const termios& modes = calls.modesOf(FakeSessionCalls::terminal);
        EXPECT_EQ(modes.c_lflag & (ECHO | ECHONL), 0U) << "typed keys stay unseen";
        EXPECT_NE(modes.c_lflag & NOFLSH, 0U);
        EXPECT_EQ(modes.c_iflag & (IXON | IXOFF), 0U) << "Ctrl+S and Ctrl+Q do nothing";
        EXPECT_NE(modes.c_lflag & ICANON, 0U) << "only echo and flow control change";
        EXPECT_NE(modes.c_iflag & ICRNL, 0U);
        EXPECT_EQ(modes.c_cc[VEOF], shell.c_cc[VEOF]) << "Ctrl+D does what it does without the program";
        EXPECT_EQ(modes.c_cc[VEOL], shell.c_cc[VEOL]);
    }

    FakeSessionCalls calls;
    TerminalSession session{calls};
    const termios shell = FakeSessionCalls::shellModes();
};

TEST_F(SessionTest, RunTakesTheTerminalAndItsNormalEndGivesEverythingBack)
{
    startRun();
    expectRunModes();
    session.prepareRestore("<moved>");
    const auto waitedBefore = calls.waited;
    session.end(finalBytes);
    EXPECT_EQ(calls.written, finalBytes) << "the end's own bytes, the prepared ones not";
    EXPECT_TRUE(terminalAsFound());
    EXPECT_EQ(session.state(), SessionState::idle);
    EXPECT_EQ(calls.waited, waitedBefore) << "an answered question leaves nothing to wait for at the end";

    calls.deliver(SIGTERM);
    EXPECT_EQ(calls.written, finalBytes) << "a signal after the end has nothing to give back";
    EXPECT_EQ(calls.diedBy, SIGTERM);
}

TEST_F(SessionTest, AnEndLongerThanTheRestoreRecordGoesOutWhole)
{
    startRun();
    std::string longEnd;
    for (int row = 1; row <= 40; ++row)
        longEnd += "\x1b[" + std::to_string(row) + ";1Hrow";
    longEnd += "\x1b[?25h";
    session.end(longEnd);
    EXPECT_EQ(calls.written, longEnd) << "the cursor shown again at the very end";
    EXPECT_TRUE(terminalAsFound());
}

// Output processing stays on only where it still changes a byte on its way;
// with nothing but line feeds as CR LF, the run sends what arrives.
TEST(RunModes, OutputProcessingStaysOnlyWhereItChangesBytes)
{
    const struct {
        const char* name;
        tcflag_t found;
        tcflag_t run;
    } cases[] = {
        {"opost onlcr", OPOST | ONLCR, 0},
        {"opost -onlcr", OPOST, 0},
        {"-opost", 0, 0},
        {"-opost onlcr", ONLCR, 0},
        {"opost ocrnl onlcr", OPOST | OCRNL | ONLCR, OPOST | OCRNL},
        {"opost onlret", OPOST | ONLRET, OPOST | ONLRET},
        {"opost tab3", OPOST | ONLCR | TAB3, OPOST | TAB3},
    };
    for (const auto& modes : cases) {
        SCOPED_TRACE(modes.name);
        termios found = FakeSessionCalls::shellModes();
        found.c_oflag = modes.found;
        EXPECT_EQ(TerminalSession::runModes(found).c_oflag, modes.run);
    }
}

TEST_F(SessionTest, NothingIsTouchedWithoutATerminalInTheForeground)
{
    for (const bool noTerminal : {true, false}) {
        FakeSessionCalls background;
        if (noTerminal)
            background.failures["openTerminal"] = ENXIO;
        else
            background.foreground = false;
        TerminalSession other{background};
        EXPECT_FALSE(other.connect());
        EXPECT_EQ(other.askCursor(), std::nullopt);
        other.startRun(resumeBytes, restoreBytes);
        other.end(finalBytes);
        EXPECT_EQ(other.state(), SessionState::idle);
        EXPECT_EQ(background.written, "");
        EXPECT_TRUE(sameModes(background.modesOf(FakeSessionCalls::terminal), shell));
    }
}

// A signal that ends the process, in each state: the terminal is given back
// once, then the process dies by that signal; a fault gives it back and
// leaves the rest to the fault's default action.
struct EndingSignal {
    const char* name;
    int signal;
    bool killsAgain;

    friend std::ostream& operator<<(std::ostream& stream, const EndingSignal& ending) { return stream << ending.name; }
};

class SignalInEachState : public SessionTest, public ::testing::WithParamInterface<EndingSignal> {
protected:
    void expectEndedBy(const EndingSignal& ending)
    {
        if (ending.killsAgain) {
            EXPECT_EQ(calls.diedBy, ending.signal);
            EXPECT_EQ(calls.exitStatus, 128 + ending.signal);
        } else {
            EXPECT_EQ(calls.diedBy, 0) << "the fault's own default action ends the process";
            EXPECT_EQ(calls.exitStatus, -1);
        }
        EXPECT_TRUE(terminalAsFound());
    }

    void deliver(const EndingSignal& ending)
    {
        // A second SIGINT is the one that ends.
        if (ending.signal == SIGINT)
            calls.deliver(SIGINT);
        calls.deliver(ending.signal);
    }
};

TEST_P(SignalInEachState, Idle)
{
    deliver(GetParam());
    expectEndedBy(GetParam());
    EXPECT_EQ(calls.written, "");
}

TEST_P(SignalInEachState, Asking)
{
    calls.afterWrite = [this](const std::string& bytes) {
        if (bytes == question) {
            EXPECT_EQ(session.state(), SessionState::asking);
            const termios& modes = calls.modesOf(FakeSessionCalls::terminal);
            EXPECT_EQ(modes.c_lflag & ECHO, 0U);
            EXPECT_EQ(modes.c_lflag & (ICANON | ISIG | IEXTEN), shell.c_lflag & (ICANON | ISIG | IEXTEN));
            EXPECT_EQ(modes.c_cc[VEOL], 'R') << "the answer ends a line of its own";
            deliver(GetParam());
        }
    };
    ASSERT_TRUE(session.connect());
    session.askCursor();
    expectEndedBy(GetParam());
    EXPECT_EQ(calls.written, question) << "nothing drawn, nothing to undo on the screen";
}

TEST_P(SignalInEachState, Running)
{
    startRun();
    session.prepareRestore("<moved>");
    deliver(GetParam());
    expectEndedBy(GetParam());
    EXPECT_EQ(calls.written, "<moved>") << "the restore last prepared, once";
    EXPECT_EQ(session.state(), SessionState::ending);
    session.end(finalBytes);
    EXPECT_EQ(calls.written, "<moved>") << "given back for good";
}

TEST_P(SignalInEachState, Stopped)
{
    startRun();
    calls.whileStopped = [this] {
        EXPECT_EQ(session.state(), SessionState::stopped);
        calls.written.clear();
        deliver(GetParam());
        expectEndedBy(GetParam());
        EXPECT_EQ(calls.written, "") << "already given back for the stop";
    };
    calls.deliver(SIGTSTP);
    EXPECT_EQ(calls.stops, 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInEachState,
    ::testing::Values(EndingSignal{"Terminate", SIGTERM, true}, EndingSignal{"Hangup", SIGHUP, true},
        EndingSignal{"Quit", SIGQUIT, true}, EndingSignal{"SecondInterrupt", SIGINT, true},
        EndingSignal{"SegmentationFault", SIGSEGV, false}, EndingSignal{"Abort", SIGABRT, false}),
    [](const ::testing::TestParamInfo<EndingSignal>& info) { return std::string(info.param.name); });

// A terminal that reads nothing holds no end: the restore waits for room
// no longer than its bound, what the terminal has not read is discarded, the
// restore meant for any part of the output goes into the room that leaves,
// and the modes are given back at once.
struct StalledEnd {
    const char* name;
    void (*end)(FakeSessionCalls& calls, TerminalSession& session);
    // The signal that the process dies by, 0 where it lives on.
    int diedBy;

    friend std::ostream& operator<<(std::ostream& stream, const StalledEnd& end) { return stream << end.name; }
};

class StalledTerminal : public SessionTest, public ::testing::WithParamInterface<StalledEnd> {};

TEST_P(StalledTerminal, GivesTheTerminalBackWithinTheBound)
{
    startRun();
    session.prepareRestore(restoreBytes, "<after discard>");
    calls.room = 0;
    calls.drainedByWait = 0;
    std::string writtenWhileStopped;
    bool givenBackWhileStopped = false;
    calls.whileStopped = [&] {
        writtenWhileStopped = calls.written;
        givenBackWhileStopped = terminalAsFound();
    };
    const auto waitedBefore = calls.waited;
    GetParam().end(calls, session);

    EXPECT_EQ(calls.unboundedOutputWaits, 0) << "no wait without a bound";
    EXPECT_LE(calls.waited - waitedBefore, 3 * TerminalSession::restoreWait);
    ASSERT_EQ(calls.outputDiscards.size(), 1U) << "what the terminal did not read is dropped";
    const std::string shown = calls.stops > 0 ? writtenWhileStopped : calls.written;
    EXPECT_EQ(shown.substr(calls.outputDiscards.front()), "<after discard>");
    EXPECT_EQ(calls.diedBy, GetParam().diedBy);
    if (calls.stops > 0)
        EXPECT_TRUE(givenBackWhileStopped);
    else
        EXPECT_TRUE(terminalAsFound());
}

INSTANTIATE_TEST_SUITE_P(Ends, StalledTerminal,
    ::testing::Values(StalledEnd{"Terminate", [](FakeSessionCalls& calls, TerminalSession&) { calls.deliver(SIGTERM); },
                          SIGTERM},
        StalledEnd{"Hangup", [](FakeSessionCalls& calls, TerminalSession&) { calls.deliver(SIGHUP); }, SIGHUP},
        StalledEnd{"Quit", [](FakeSessionCalls& calls, TerminalSession&) { calls.deliver(SIGQUIT); }, SIGQUIT},
        StalledEnd{"SecondInterrupt",
            [](FakeSessionCalls& calls, TerminalSession&) {
                calls.deliver(SIGINT);
                calls.deliver(SIGINT);
            },
            SIGINT},
        StalledEnd{"Stop", [](FakeSessionCalls& calls, TerminalSession&) { calls.deliver(SIGTSTP); }, 0},
        StalledEnd{"NormalEnd",
            [](FakeSessionCalls&, TerminalSession& session) { session.end(std::string(200, 'x'), "<after discard>"); },
            0}),
    [](const ::testing::TestParamInfo<StalledEnd>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, ATerminalThatReadsWithinTheBoundGetsTheRestoreWithNothingDropped)
{
    startRun();
    session.prepareRestore(restoreBytes, "<after discard>");
    calls.room = 0;
    calls.deliver(SIGTERM);
    EXPECT_EQ(calls.written, restoreBytes);
    EXPECT_TRUE(calls.outputDiscards.empty());
    EXPECT_TRUE(terminalAsFound());
}

// Once the program has taken a request it is on its way out; should that
// end wait for a terminal that reads nothing, the next Ctrl+C ends it.
TEST_F(SessionTest, InterruptAfterTheRequestWasTakenEndsAtOnce)
{
    startRun();
    calls.deliver(SIGINT);
    EXPECT_EQ(calls.diedBy, 0);
    ASSERT_TRUE(session.takeBreakRequest());
    calls.deliver(SIGINT);
    EXPECT_EQ(calls.diedBy, SIGINT);
    EXPECT_TRUE(terminalAsFound());
}

TEST_F(SessionTest, InterruptIsRecordedOnceAndSurvivesTheQuestion)
{
    calls.afterWrite = [this](const std::string& bytes) {
        if (bytes == question)
            calls.deliver(SIGINT);
    };
    ASSERT_TRUE(session.connect());
    session.askCursor();
    EXPECT_EQ(calls.diedBy, 0);
    EXPECT_TRUE(session.takeBreakRequest());
    EXPECT_FALSE(session.takeBreakRequest());
    EXPECT_TRUE(terminalAsFound());
}

TEST_F(SessionTest, StopGivesTheTerminalBackAndContinueTakesItAgain)
{
    startRun();
    session.prepareRestore("<moved>");
    calls.whileStopped = [this] {
        EXPECT_TRUE(terminalAsFound()) << "the shell's modes while stopped";
        EXPECT_EQ(calls.written, "<moved>");
        // The shell writes meanwhile and may change modes of its own.
        calls.modesOf(FakeSessionCalls::terminal).c_lflag |= ECHO;
        calls.written.clear();
    };
    calls.deliver(SIGTSTP);
    EXPECT_EQ(calls.stops, 1);
    EXPECT_EQ(calls.written, resumeBytes);
    expectRunModes();
    EXPECT_EQ(session.state(), SessionState::running);
    EXPECT_TRUE(session.takeRedrawWanted());
    EXPECT_FALSE(session.takeRedrawWanted());
    EXPECT_NE(calls.dispositions[SIGTSTP].sa_handler, SIG_DFL) << "the stop handler is back";

    // The SIGCONT that follows, and one after a SIGSTOP that no handler saw.
    calls.written.clear();
    calls.deliver(SIGCONT);
    EXPECT_EQ(calls.written, "");
    EXPECT_TRUE(session.takeRedrawWanted());
    expectRunModes();
}

// A terminal read as an input file, on a device of its own or on the
// terminal itself: raw at open, given back at a stop and taken again after
// it, given back at close and at every end. With standard input closed the
// first file opened gets descriptor 0.
struct RawInputCase {
    const char* name;
    int descriptor;
    bool sameDeviceAsTerminal;

    friend std::ostream& operator<<(std::ostream& stream, const RawInputCase& raw) { return stream << raw.name; }
};

class RawInput : public SessionTest, public ::testing::WithParamInterface<RawInputCase> {
protected:
    const int input = GetParam().descriptor;

    void expectRaw()
    {
        const termios& modes = calls.modesOf(input);
        EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | IEXTEN), 0U);
        EXPECT_EQ(modes.c_iflag & (ICRNL | IXON | IXOFF), 0U) << "Enter gives CR, which ends a line";
        EXPECT_NE(modes.c_lflag & ISIG, 0U) << "Ctrl+C stays the break request";
    }
};

TEST_P(RawInput, AfterAStopTheInputIsRawAgain)
{
    calls.addInputTerminal(input, GetParam().sameDeviceAsTerminal);
    startRun();
    const termios before = calls.modesOf(input);
    ASSERT_TRUE(session.setRawInput(input));
    expectRaw();
    calls.whileStopped = [&] {
        EXPECT_TRUE(sameModes(calls.modesOf(input), shell));
        EXPECT_TRUE(terminalAsFound());
    };
    calls.deliver(SIGTSTP);
    expectRaw();
    ASSERT_TRUE(session.restoreRawInput(input));
    EXPECT_TRUE(sameModes(calls.modesOf(input), before));
    session.end(finalBytes);
    EXPECT_TRUE(terminalAsFound());
}

TEST_P(RawInput, EveryEndGivesTheInputBack)
{
    calls.addInputTerminal(input, GetParam().sameDeviceAsTerminal);
    startRun();
    ASSERT_TRUE(session.setRawInput(input));
    calls.deliver(SIGTERM);
    EXPECT_TRUE(sameModes(calls.modesOf(input), shell));
    EXPECT_TRUE(terminalAsFound());
}

TEST_P(RawInput, ASecondInputTerminalLeavesTheFirstToBeGivenBack)
{
    constexpr int second = 9;
    calls.addInputTerminal(input, GetParam().sameDeviceAsTerminal);
    calls.addInputTerminal(second, false);
    startRun();
    ASSERT_TRUE(session.setRawInput(input));
    ASSERT_TRUE(session.setRawInput(second));
    calls.deliver(SIGTERM);
    EXPECT_TRUE(sameModes(calls.modesOf(input), shell));
    EXPECT_TRUE(sameModes(calls.modesOf(second), shell));
}

TEST_P(RawInput, StopInAnOrphanedGroupGoesOnWithTheInputRaw)
{
    calls.addInputTerminal(input, GetParam().sameDeviceAsTerminal);
    startRun();
    ASSERT_TRUE(session.setRawInput(input));
    calls.orphaned = true;
    calls.deliver(SIGTSTP);
    EXPECT_EQ(calls.stops, 0);
    expectRaw();
    if (!GetParam().sameDeviceAsTerminal)
        expectRunModes();
}

// No run took the terminal, as where the screen output goes elsewhere: no
// end of a run gives the input back, so the session's going must.
TEST_P(RawInput, WithoutARunTheSessionsGoingGivesTheInputBack)
{
    FakeSessionCalls alone;
    alone.addInputTerminal(input, GetParam().sameDeviceAsTerminal);
    {
        TerminalSession unstarted{alone};
        ASSERT_TRUE(unstarted.setRawInput(input));
        ASSERT_FALSE(sameModes(alone.modesOf(input), shell));
    }
    EXPECT_TRUE(sameModes(alone.modesOf(input), shell));
}

INSTANTIATE_TEST_SUITE_P(Devices, RawInput,
    ::testing::Values(RawInputCase{"AnotherTerminal", 7, false}, RawInputCase{"TheTerminalItself", 7, true},
        RawInputCase{"AnotherTerminalOnDescriptorZero", 0, false},
        RawInputCase{"TheTerminalItselfOnDescriptorZero", 0, true}),
    [](const ::testing::TestParamInfo<RawInputCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, RawInputFailuresNameTheirCall)
{
    struct Case {
        const char* failing;
        bool atClose;
        std::string_view call;
    };
    for (const Case& fault : {Case{"getModes", false, "tcgetattr"}, Case{"setModes", false, "tcsetattr"},
             Case{"setModes", true, "tcsetattr"}}) {
        SCOPED_TRACE(std::string(fault.failing) + (fault.atClose ? " at close" : " at open"));
        FakeSessionCalls faulty;
        faulty.addInputTerminal(7, false);
        TerminalSession other{faulty};
        if (!fault.atClose)
            faulty.failures[fault.failing] = EIO;
        const HostResult<void> raw = other.setRawInput(7);
        if (!fault.atClose) {
            ASSERT_FALSE(raw);
            EXPECT_EQ(raw.error().call, fault.call);
            EXPECT_EQ(raw.error().hostError, EIO);
            continue;
        }
        ASSERT_TRUE(raw);
        faulty.failures[fault.failing] = EIO;
        const HostResult<void> restored = other.restoreRawInput(7);
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error().call, fault.call);
        faulty.failures.clear();
        EXPECT_TRUE(other.restoreRawInput(7)) << "once closed, the input is no longer the session's";
    }
    EXPECT_TRUE(session.setRawInput(42)) << "not a terminal: nothing to do";
}

// Both inputs on one terminal: the second finds the modes that the first
// made raw. Refused, it leaves nothing to give back, or the session's last
// act would make the terminal raw again after the first had given back the
// modes found.
TEST(RawInputRefused, LeavesTheTerminalAsFoundWhenTheSessionGoes)
{
    FakeSessionCalls calls;
    calls.addInputTerminal(7, true);
    calls.addInputTerminal(8, true);
    {
        TerminalSession session{calls};
        ASSERT_TRUE(session.setRawInput(7));
        calls.failures["setModes"] = EIO;
        const HostResult<void> refused = session.setRawInput(8);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().dosError, dos::readFault);
        calls.failures.clear();
        ASSERT_TRUE(session.restoreRawInput(7));
    }
    EXPECT_TRUE(sameModes(calls.modesOf(FakeSessionCalls::terminal), FakeSessionCalls::shellModes()));
}

// What the next program reads of the keys alone, typed without the program
// in between: the reference for every key typed around a run.
std::string withoutTheProgram(const std::string& keys)
{
    FakeSessionCalls alone;
    alone.type(keys);
    return alone.shellInput();
}

// Keys typed before the start, while the answer is on its way and during
// the run reach the next program as without the program: the same bytes, the
// same order, the same editing and signal keys, with the kernel allowing keys
// to be put back and refusing it. Line editing is never switched.
struct TypingCase {
    const char* name;
    std::string before;
    // Arriving 50 ms after the question, the answer 300 ms after it.
    std::string whileAnswering;
    std::string duringTheRun;
    // A finished line waits at the start: the question is not asked.
    bool lineWaiting;

    friend std::ostream& operator<<(std::ostream& stream, const TypingCase& typing) { return stream << typing.name; }
};

class Typing : public SessionTest, public ::testing::WithParamInterface<std::tuple<TypingCase, bool>> {};

TEST_P(Typing, ReachesTheShellAsWithoutTheProgram)
{
    const auto& [typing, pushBackAllowed] = GetParam();
    if (!pushBackAllowed)
        calls.failures["pushInput"] = EIO;
    calls.type(typing.before);
    calls.arriveAfterQuestion(50ms, typing.whileAnswering);
    calls.arriveAfterQuestion(300ms, "\x1b[5;1R");
    ASSERT_TRUE(session.connect());
    const bool asks = pushBackAllowed && !typing.lineWaiting;
    EXPECT_EQ(session.askCursor(), asks ? std::optional(CellPosition{5, 1}) : std::nullopt);
    EXPECT_EQ(calls.written.find(question) != std::string::npos, asks);
    if (!asks)
        calls.type(typing.whileAnswering);
    session.startRun(resumeBytes, restoreBytes);
    calls.type(typing.duringTheRun);
    calls.clock += 2s;
    session.end(finalBytes);
    EXPECT_EQ(calls.shellInput(), withoutTheProgram(typing.before + typing.whileAnswering + typing.duringTheRun));
    EXPECT_EQ(calls.lineEditingSwitches, 0);
    EXPECT_EQ(calls.raisedByInput, std::vector<int>{});
    EXPECT_FALSE(session.takeBreakRequest());
    EXPECT_TRUE(terminalAsFound());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, Typing, ::testing::Combine(::testing::Values(
    TypingCase{"HalfLineBeforeTheStart", "echo ab", "", "", false},
    TypingCase{"QuotedEditingKeysInTheHalfLine", "ab\x16\x7f\x16\x16\x16\x04", "", "", false},
    TypingCase{"EditedAcrossTheStart", "echo abc", "", "\x7f\x7fX\r", false},
    TypingCase{"EditedWhileTheAnswerComes", "echo abc", "\x7f\x7fX", "\r", false},
    TypingCase{"QuotedSignalKeysWhileTheAnswerComes", "", "\x16\x03\x16\x1a\x16\x1c", "", false},
    TypingCase{"LineWhileTheAnswerComes", "ec", "ho\r", "ls", false},
    TypingCase{"EndOfFileWhileTheAnswerComes", "ab", "\x04", "", false},
    TypingCase{"EndOfFileOnAnEmptyLineWhileTheAnswerComes", "", "\x04", "", false},
    TypingCase{"CapitalRWhileTheAnswerComes", "g", "Rep x", "", false},
    TypingCase{"EscapeKeys", "\x1b[A", "\x1b[15~", "\x1b", false},
    TypingCase{"EndOfFileDuringTheRun", "", "", "ls\r\x04", false},
    TypingCase{"QuotedKeysDuringTheRun", "", "", "\x16\x03x\x16\x16y\x16\x7f", false},
    TypingCase{"EndOfFileBeforeTheStart", "\x04", "", "", true},
    TypingCase{"LineBeforeTheStart", "hello world\r", "x", "", true},
    TypingCase{"QuotedKeysBeforeTheStart", "v\x16\x1a.\x16\x1c\r", "", "", true}),
    ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<TypingCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "" : "_PushBackRefused");
    });
// clang-format on

// A paste larger than the queue during the run: the end leaves the queue to
// the kernel, which keeps what it keeps without the program.
TEST_F(SessionTest, AnAnsweredRunReadsNothingAtItsEnd)
{
    startRun();
    const int readsBefore = calls.reads;
    calls.type(std::string(6000, 'x'));
    session.end(finalBytes);
    EXPECT_EQ(calls.reads, readsBefore);
    EXPECT_EQ(calls.pushedBack, "");
    EXPECT_EQ(calls.shellInput(), withoutTheProgram(std::string(6000, 'x')));
}

// A half line that fills the queue or nearly: the kernel keeps each byte of
// the answer past the queue's end in place of the one before, so that the
// answer is cut, its numbers perhaps still looking whole. The line goes back
// whole, and the start takes the place that needs no answer.
TEST_F(SessionTest, AHalfLineThatFillsTheQueueGoesBackWhole)
{
    for (const std::size_t length : {FakeSessionCalls::queueSize - 1, FakeSessionCalls::queueSize - 6}) {
        SCOPED_TRACE(length);
        FakeSessionCalls full;
        TerminalSession other{full};
        const std::string line(length, 'y');
        full.type(line);
        full.arriveAfterQuestion(1ms, "\x1b[5;12R");
        ASSERT_TRUE(other.connect());
        EXPECT_EQ(other.askCursor(), std::nullopt);
        other.startRun(resumeBytes, restoreBytes);
        other.end(finalBytes);
        EXPECT_EQ(full.shellInput(), line);
        EXPECT_EQ(full.waited, 1ms) << "the cut answer is the answer";
        EXPECT_TRUE(sameModes(full.modesOf(FakeSessionCalls::terminal), shell));
    }
}

// Without an answer, lines read while it was awaited go back also where no
// run follows the question, as after an error found before the start.
TEST_F(SessionTest, LinesReadForAnAnswerThatNeverCameGoBackWithoutARun)
{
    calls.arriveAfterQuestion(50ms, "ls\r");
    ASSERT_TRUE(session.connect());
    EXPECT_EQ(session.askCursor(), std::nullopt);
    session.end({});
    EXPECT_EQ(calls.shellInput(), "ls\n");
    EXPECT_TRUE(terminalAsFound());
}

// A signal that ends the process while lines typed ahead of a slow answer
// are held: they go back first; after Ctrl+C they are discarded with the
// rest, as the kernel discards the queue.
TEST_F(SessionTest, ASignalWhileTheAnswerIsSlowGivesBackTheLinesRead)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(signal);
        FakeSessionCalls slow;
        TerminalSession other{slow};
        other.installHandlers();
        slow.arriveAfterQuestion(50ms, "echo hi\r");
        slow.arriveAfterQuestion(300ms, "\x1b[5;1R");
        // The signal comes 100 ms after the question, while the answer is
        // awaited; an arrival of nothing ends a wait there.
        slow.arriveAfterQuestion(100ms, "");
        std::optional<std::string> shellGets;
        slow.onWait = [&] {
            if (!shellGets && slow.clock >= std::chrono::steady_clock::time_point{} + 100ms) {
                if (signal == SIGINT)
                    slow.deliver(SIGINT);
                slow.deliver(signal);
                shellGets = slow.shellInput();
                EXPECT_TRUE(sameModes(slow.modesOf(FakeSessionCalls::terminal), shell));
            }
        };
        ASSERT_TRUE(other.connect());
        other.askCursor();
        EXPECT_EQ(slow.diedBy, signal);
        EXPECT_EQ(shellGets, signal == SIGINT ? "" : "echo hi\n");
        other.removeHandlers();
    }
}

// The answer that has not come in time: R stays a line end for the run, so
// that the answer ends a line of its own, which is dropped once it is there,
// at the next sending or at the end, and what was typed around it goes back
// in its order. What comes later than the limit, or unasked after the
// answer, is the terminal's input.
struct Arrival {
    std::chrono::milliseconds delay;
    std::string bytes;
};

struct LateCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::optional<CellPosition> answer;
    // How long after the question the run ends.
    std::chrono::milliseconds runEnds;
    std::string shellGets;

    friend std::ostream& operator<<(std::ostream& stream, const LateCase& late) { return stream << late.name; }
};

class LateAnswer : public SessionTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateAnswer, IsDroppedAndTheKeysKeepTheirOrder)
{
    const LateCase& late = GetParam();
    for (const Arrival& arrival : late.arrivals)
        calls.arriveAfterQuestion(arrival.delay, arrival.bytes);
    ASSERT_TRUE(session.connect());
    const auto askedAt = calls.clock;
    EXPECT_EQ(session.askCursor(), late.answer);
    session.startRun(resumeBytes, restoreBytes);
    // The program draws every 100 ms.
    while (calls.clock + 100ms < askedAt + late.runEnds) {
        calls.clock += 100ms;
        calls.shellInput();
        session.followLateAnswer();
    }
    calls.clock = std::max(calls.clock, askedAt + late.runEnds);
    session.end(finalBytes);
    EXPECT_LE(calls.clock - askedAt,
        std::max<std::chrono::steady_clock::duration>(late.runEnds, TerminalSession::lateAnswerLimit));
    // The shell reads a while later.
    calls.clock += 1min;
    EXPECT_EQ(calls.shellInput(), late.shellGets);
    EXPECT_EQ(calls.lineEditingSwitches, 0);
    EXPECT_TRUE(terminalAsFound());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Answers, LateAnswer, ::testing::Values(
    LateCase{"AtOnce", {{1ms, "\x1b[5;1R"}}, CellPosition{5, 1}, 2s, ""},
    LateCase{"AfterTheWaitDuringTheRun", {{700ms, "\x1b[5;1R"}}, std::nullopt, 2s, ""},
    LateCase{"AfterTheWaitAtTheEnd", {{700ms, "\x1b[5;1R"}}, std::nullopt, 600ms, ""},
    LateCase{"SplitAcrossTheWait", {{1ms, "\x1b[2"}, {700ms, ";1R"}}, std::nullopt, 2s, ""},
    LateCase{"KeysAroundIt", {{100ms, "ab"}, {400ms, "\x1b[5;"}, {600ms, "1R"}, {900ms, "cd\rx"}},
        std::nullopt, 2s, "abcd\nx"},
    LateCase{"LinesBeforeIt", {{100ms, "ls\r"}, {700ms, "p\x1b[5;1R"}, {750ms, "wd"}}, std::nullopt, 2s,
        "ls\npwd"},
    LateCase{"Never", {{100ms, "ls\r"}}, std::nullopt, 2s, "ls\n"},
    LateCase{"LaterThanTheLimit", {{1500ms, "\x1b[5;1R"}}, std::nullopt, 2s, "\x1b[5;1R"},
    LateCase{"ASecondOneUnasked", {{1ms, "\x1b[5;1R"}, {300ms, "\x1b[5;1R"}}, CellPosition{5, 1}, 2s, "\x1b[5;1R"},
    // What is not a whole report is no report: it reaches the shell as it came.
    LateCase{"CutShortByTheNext", {{1ms, "\x1b[5;\x1b[5;1R"}}, CellPosition{5, 1}, 2s, "\x1b[5;"},
    LateCase{"KeysLikeReports", {{1ms, "\x1b[A\x1b[5;1R"}, {2ms, "\x1b[15~"}}, CellPosition{5, 1}, 2s,
        "\x1b[A\x1b[15~"},
    // Numbers that are empty or too long give no place, but make a report.
    LateCase{"AnEmptyColumn", {{1ms, "\x1b[12;R"}}, std::nullopt, 2s, ""},
    LateCase{"RowOfSixDigits", {{1ms, "\x1b[100000;1R"}}, std::nullopt, 2s, ""},
    LateCase{"FiveDigits", {{1ms, "\x1b[99999;99999R"}}, CellPosition{99999, 99999}, 2s, ""}),
    [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SessionTest, HandlersKeepWhatTheParentIgnoredAndPutEverythingBack)
{
    FakeSessionCalls fresh;
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    fresh.dispositions[SIGHUP] = ignored;
    TerminalSession other{fresh};
    other.installHandlers();
    EXPECT_EQ(fresh.dispositions[SIGHUP].sa_handler, SIG_IGN);
    for (const int signal : {SIGINT, SIGTERM, SIGQUIT, SIGTSTP, SIGCONT, SIGSEGV})
        EXPECT_NE(fresh.dispositions[signal].sa_handler, SIG_DFL) << "signal " << signal;
    EXPECT_EQ(fresh.dispositions[SIGPIPE].sa_handler, SIG_IGN) << "a failing write reports its error";
    fresh.deliver(SIGHUP);
    EXPECT_EQ(fresh.diedBy, 0);
    other.removeHandlers();
    for (const int signal : {SIGINT, SIGTERM, SIGTSTP, SIGPIPE})
        EXPECT_EQ(fresh.dispositions[signal].sa_handler, SIG_DFL) << "signal " << signal;
    EXPECT_EQ(fresh.dispositions[SIGHUP].sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace kolla::platform
