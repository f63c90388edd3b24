// The run's drawing on a thread of its own: every operation reaches the
// screen as the run made it, in order, on the drawing thread; the run's
// thread holds the session's signals meanwhile and gets its mask back at the
// end; a flush hands over without waiting for the terminal, while what waits
// for the drawing thread is bounded; and a call that needs the session
// takes it back, after which the run's thread draws.

#include "platform/linux/drawing_thread_linux.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/linux/fake_session_calls.h"
#include "platform/linux/session_linux.h"
#include "platform/linux/signal_hooks_linux.h"

namespace kolla::platform {
namespace {

using namespace std::chrono_literals;

// A screen that writes down every operation with the thread it ran on, and
// whose drawing can be held, as a terminal that reads nothing holds it.
class RecordingDisplay final : public Display {
public:
    ScreenSize size() override { return {25, 80}; }
    CellPosition cursorRecord() override { return {1, 1}; }
    CursorShape cursorShape() override { return {true, 0}; }
    bool gathers() override { return true; }
    bool visible() override { return showing; }
    void writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute) override
    {
        waitWhileHeld();
        drawingTask.store(::gettid());
        std::ostringstream line;
        line << "write " << start.row << ',' << start.column << " attribute " << int{attribute} << " '";
        for (const char byte : characters)
            line << std::hex << int{static_cast<unsigned char>(byte)} << ' ';
        line << "'";
        note(line.str());
    }
    void scrollUp(std::uint8_t attribute) override { note("scroll " + std::to_string(attribute)); }
    void clear(std::uint8_t attribute) override { note("clear " + std::to_string(attribute)); }
    void setCursorRecord(CellPosition position) override
    {
        note("record " + std::to_string(position.row) + ',' + std::to_string(position.column));
    }
    void setCursorShape(CursorShape shape) override
    {
        note("shape " + std::to_string(shape.visible) + ' ' + std::to_string(shape.lines));
    }
    void startRun() override { note("start"); }
    void endRun() override { note("end"); }
    bool hasSpeaker() override { return speaker.load(); }
    void beep() override { note("beep"); }
    void flush() override { note("flush"); }

    void hold()
    {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    // The operations so far, each with "(drawing thread)" where it ran on
    // a thread other than the test's; flushes only where `withFlushes`.
    std::vector<std::string> operations(bool withFlushes = false) const
    {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> kept;
        for (const std::string& operation : operations_)
            if (withFlushes || !operation.starts_with("flush"))
                kept.push_back(operation);
        return kept;
    }

    bool showing = true;
    std::atomic<bool> speaker{true};
    // The thread that wrote cells last.
    std::atomic<pid_t> drawingTask{0};

private:
    void note(std::string operation)
    {
        const std::lock_guard lock(mutex_);
        if (std::this_thread::get_id() != testThread_)
            operation += " (drawing thread)";
        operations_.push_back(std::move(operation));
    }
    void waitWhileHeld()
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
    }

    const std::thread::id testThread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<std::string> operations_;
};

class DrawingThreadTest : public ::testing::Test {
protected:
    testing::FakeSessionCalls calls;
    TerminalSession session{calls};
    testing::FakeClock clock;
    RecordingDisplay screen;
};

bool holds(const sigset_t& mask, int signal)
{
    return sigismember(&mask, signal) == 1;
}

// Every kind of operation, with values that need all of their bits: rows,
// columns and lengths beyond a byte, every byte value among the characters.
void drawEveryKind(Display& display)
{
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += static_cast<char>(byte);
    display.writeCells({1, 1}, "abc", 0x1e);
    display.writeCells({300, 700}, everyByte, 0xff);
    display.writeCells({2, 5}, std::string(1000, 'x'), 0x00);
    display.writeCells({25, 80}, {}, 0x07);
    // The cursor record where a run ended, and elsewhere.
    display.writeCells({3, 10}, "run", 0x07);
    display.setCursorRecord({3, 13});
    display.writeCells({4, 1}, "x", 0x07);
    display.setCursorRecord({4, 3});
    display.scrollUp(0x4f);
    display.setCursorRecord({999, 998});
    display.setCursorShape({false, 0x0607});
    display.setCursorShape({true, 0xffff});
    display.clear(0x70);
    display.beep();
    display.flush();
    display.setCursorRecord({25, 1});
}

TEST_F(DrawingThreadTest, CarriesOutEveryOperationInOrderOnTheDrawingThread)
{
    RecordingDisplay direct;
    drawEveryKind(direct);
    std::vector<std::string> expected{"start"};
    for (const std::string& operation : direct.operations())
        expected.push_back(operation + " (drawing thread)");
    expected.emplace_back("end");

    {
        DrawingThread drawing(screen, session, calls, clock, drawingSignals());
        drawing.startRun();
        ASSERT_TRUE(drawing.drawingApart());
        drawEveryKind(drawing);
        drawing.endRun();
        EXPECT_FALSE(drawing.drawingApart());
    }
    EXPECT_EQ(screen.operations(), expected);
}

TEST_F(DrawingThreadTest, TheRunsThreadHoldsTheSessionSignalsUntilTheEnd)
{
    // One of the session's signals, held already where the run began.
    sigaddset(&calls.blocked, SIGUSR1);
    DrawingThread drawing(screen, session, calls, clock, drawingSignals());
    drawing.startRun();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH})
        EXPECT_TRUE(holds(calls.blocked, signal)) << "signal " << signal;
    EXPECT_EQ(calls.fileTableCopies, 1) << "the drawing thread has a file table of its own before the run goes on";
    drawing.writeCells({1, 1}, "a", 7);
    drawing.endRun();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH})
        EXPECT_FALSE(holds(calls.blocked, signal)) << "signal " << signal;
    EXPECT_TRUE(holds(calls.blocked, SIGUSR1)) << "the mask found is given back as it was";
}

TEST_F(DrawingThreadTest, AScreenNobodySeesIsDrawnOnTheRunsThread)
{
    screen.showing = false;
    const sigset_t found = calls.blocked;
    DrawingThread drawing(screen, session, calls, clock, drawingSignals());
    drawing.startRun();
    EXPECT_FALSE(drawing.drawingApart());
    EXPECT_FALSE(holds(calls.blocked, SIGTERM));
    drawing.scrollUp(7);
    drawing.endRun();
    EXPECT_EQ(screen.operations(), (std::vector<std::string>{"start", "scroll 7", "end"}));
    EXPECT_EQ(sigismember(&found, SIGTERM), sigismember(&calls.blocked, SIGTERM));
}

// Waits up to two seconds for `condition`.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST_F(DrawingThreadTest, AFlushAndABeepHandOverWithoutWaitingForTheScreen)
{
    DrawingThread drawing(screen, session, calls, clock, drawingSignals());
    drawing.startRun();
    screen.hold();
    drawing.writeCells({1, 1}, "held", 7);
    std::atomic<bool> returned{false};
    std::thread run([&] {
        drawing.flush();
        drawing.beep();
        returned.store(true);
    });
    EXPECT_TRUE(eventually([&] { return returned.load(); })) << "flush and beep came back while the screen waits";
    screen.release();
    run.join();
    EXPECT_TRUE(eventually([&] { return screen.operations(true).back() == "flush (drawing thread)"; }))
        << "what was handed over for showing is shown without an end";
    drawing.endRun();
    EXPECT_EQ(screen.operations(),
        (std::vector<std::string>{"start", "write 1,1 attribute 7 '68 65 6c 64 ' (drawing thread)",
            "beep (drawing thread)", "end"}));
}

TEST_F(DrawingThreadTest, TheRunWaitsWhileTheScreenHasTooMuchWaiting)
{
    DrawingThread drawing(screen, session, calls, clock, drawingSignals());
    drawing.startRun();
    screen.hold();
    const std::string row(80, 'r');
    constexpr int rows = 20000;
    std::atomic<int> recorded{0};
    std::thread run([&] {
        for (int count = 0; count < rows; ++count) {
            drawing.writeCells({1, 1}, row, 7);
            recorded.store(count + 1);
        }
    });
    // Held, the screen took at most one operation; what the run could
    // record meanwhile is bounded, whatever time it is given: what may wait,
    // one piece more handed over, one taken by the drawing thread and one
    // being recorded.
    std::this_thread::sleep_for(200ms);
    const std::size_t bound = DrawingThread::waitingLimit + 3 * DrawingThread::handOverSize;
    EXPECT_LT(recorded.load(), rows);
    EXPECT_LE(static_cast<std::size_t>(recorded.load()) * row.size(), bound);
    screen.release();
    run.join();
    drawing.endRun();
    EXPECT_EQ(screen.operations().size(), static_cast<std::size_t>(rows) + 2);
}

TEST_F(DrawingThreadTest, TheSpeakerIsAnsweredFromTheDrawingThread)
{
    DrawingThread drawing(screen, session, calls, clock, drawingSignals());
    drawing.startRun();
    EXPECT_TRUE(drawing.hasSpeaker());
    // A terminal gone away takes the speaker with it.
    screen.speaker.store(false);
    drawing.scrollUp(7);
    drawing.flush();
    EXPECT_TRUE(eventually([&] { return !drawing.hasSpeaker(); }));
    EXPECT_TRUE(drawing.drawingApart());
    drawing.endRun();
}

// The real system: a file that the run opens once the drawing thread has
// begun is in the run's file table only.
TEST_F(DrawingThreadTest, FilesOpenedDuringTheRunStayOutOfTheDrawingThreadsTable)
{
    DrawingThread drawing(screen, session, systemSessionCalls(), clock, drawingSignals());
    drawing.startRun();
    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    drawing.writeCells({1, 1}, "a", 7);
    drawing.flush();
    ASSERT_TRUE(eventually([&] { return screen.drawingTask.load() != 0; }));
    const auto inTableOf = [opened](pid_t task) {
        return std::filesystem::exists("/proc/self/task/" + std::to_string(task) + "/fd/" + std::to_string(opened));
    };
    EXPECT_TRUE(inTableOf(::gettid()));
    EXPECT_NE(screen.drawingTask.load(), ::gettid());
    EXPECT_FALSE(inTableOf(screen.drawingTask.load()));
    drawing.endRun();
    ::close(opened);
}

TEST_F(DrawingThreadTest, WhatWasDrawnIsShownBeforeTheSessionGoesBack)
{
    DrawingThread drawing(screen, session, calls, clock, drawingSignals());
    drawing.startRun();
    screen.hold();
    // Records of 89 bytes (the kind, four 16-bit fields, 80 cells) until the
    // last one hands them over by their size, leaving nothing recorded: the
    // drawing thread holds the only piece, to be drawn without being shown.
    const std::string row(80, 'r');
    const std::size_t rows = (DrawingThread::handOverSize + 88) / 89;
    for (std::size_t count = 0; count < rows; ++count)
        drawing.writeCells({1, 1}, row, 7);
    std::thread takingBack([&] { session.discardTypeAhead(); });
    std::this_thread::sleep_for(50ms);
    screen.release();
    takingBack.join();
    const std::vector<std::string> operations = screen.operations(true);
    EXPECT_EQ(operations.size(), rows + 2);
    EXPECT_EQ(operations.back(), "flush (drawing thread)");
    drawing.endRun();
}

struct SessionCallCase {
    const char* name;
    std::function<void(TerminalSession&)> call;

    friend void PrintTo(const SessionCallCase& row, std::ostream* out) { *out << row.name; }
};

class CallsThatNeedTheSession : public DrawingThreadTest, public ::testing::WithParamInterface<SessionCallCase> {};

TEST_P(CallsThatNeedTheSession, TakeItBackAfterEverythingRecordedWasDrawn)
{
    DrawingThread drawing(screen, session, calls, clock, drawingSignals());
    drawing.startRun();
    drawing.writeCells({1, 1}, "a", 7);
    drawing.scrollUp(7);
    GetParam().call(session);
    EXPECT_FALSE(drawing.drawingApart());
    EXPECT_FALSE(holds(calls.blocked, SIGTERM)) << "the run's thread takes the signals again";
    drawing.scrollUp(1);
    drawing.endRun();
    EXPECT_EQ(screen.operations(),
        (std::vector<std::string>{"start", "write 1,1 attribute 7 '61 ' (drawing thread)", "scroll 7 (drawing thread)",
            "scroll 1", "end"}));
}

INSTANTIATE_TEST_SUITE_P(Session, CallsThatNeedTheSession,
    ::testing::Values(SessionCallCase{"DiscardTypeAhead", [](TerminalSession& session) { session.discardTypeAhead(); }},
        SessionCallCase{"SetRawInput", [](TerminalSession& session) { (void)session.setRawInput(7); }},
        SessionCallCase{"RestoreRawInput", [](TerminalSession& session) { (void)session.restoreRawInput(7); }}),
    [](const ::testing::TestParamInfo<SessionCallCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolla::platform
