#pragma once

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/linux/session_calls_linux.h"
#include "platform/linux/session_linux.h"
#include "screen/send_policy.h"

namespace kolla::platform {

// The run's drawing on a thread of its own, so that turning cells into a
// terminal's bytes and writing them overlaps the run's own work: reading,
// comparing and writing the report. The run's thread only records each
// operation and hands the records over in pieces (`handOverSize` bytes, or
// a send policy's delay); the drawing thread carries them out on `display`,
// in order, and shows what it drew once nothing more has come for as long.
// Everything is drawn after the run did it, so a pair is in the report
// before anything that follows it can reach the screen. Only the display's
// own sendings ever wait for the terminal.
//
// From the run's start to its end the drawing thread alone uses the
// terminal session, and the session's signals reach only that thread: the
// run's thread holds them, so a signal finds the session exactly as a
// single thread leaves it between two of its steps. A call of the run's
// thread that needs the session itself (typed-ahead keys discarded, a
// terminal read as an input file) takes it back first: the drawing thread
// draws and shows what it was given and ends, and the run's thread draws
// from then on, as it does where no thread can be started.
//
// What waits for the drawing thread is bounded (`waitingLimit` bytes of
// records): beyond it the run waits until the terminal has taken more, so
// the screen never falls further behind the report than that and what the
// display holds unsent. A flush or a beep hands over and comes back at
// once: the drawing thread shows it without waiting for more. The end of
// the run waits until everything has been drawn.
class DrawingThread final : public Display, public SessionSharer {
public:
    static constexpr std::size_t waitingLimit = 128 * 1024;
    static constexpr std::size_t handOverSize = 128 * 1024;
    static constexpr std::size_t handOverCheckEvery = 4096;

    // `signals` are those that the session handles, held on the run's
    // thread while the drawing thread runs.
    DrawingThread(Display& display, TerminalSession& session, SessionCalls& calls, Clock& clock, sigset_t signals);
    ~DrawingThread();
    DrawingThread(const DrawingThread&) = delete;
    DrawingThread& operator=(const DrawingThread&) = delete;

    ScreenSize size() override { return display_.size(); }
    CellPosition cursorRecord() override { return display_.cursorRecord(); }
    CursorShape cursorShape() override { return display_.cursorShape(); }
    bool gathers() override { return display_.gathers(); }
    bool visible() override { return display_.visible(); }
    void writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute) override;
    void scrollUp(std::uint8_t attribute) override;
    void clear(std::uint8_t attribute) override;
    void setCursorRecord(CellPosition position) override;
    void setCursorShape(CursorShape shape) override;
    void startRun() override;
    void endRun() override;
    bool hasSpeaker() override;
    void beep() override;
    void flush() override;

    void returnSession() override { stopDrawing(); }
    // True while operations go to the drawing thread.
    bool drawingApart() const { return thread_.joinable(); }

private:
    enum class Operation : std::uint8_t {
        writeCells,
        // writeCells, then the cursor record where the run ended: the
        // console's usual pair, in one record.
        writeCellsThenRecord,
        scrollUp,
        clear,
        cursorRecord,
        cursorShape,
        beep,
    };

    // Bytes that grow without being filled first, their room kept.
    class Buffer {
    public:
        // Room for `count` more bytes at the end.
        char* extend(std::size_t count);
        void append(const Buffer& other)
        {
            if (other.size_ > 0)
                std::memcpy(extend(other.size_), other.data_.get(), other.size_);
        }
        std::string_view view() const { return {data_.get(), size_}; }
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        void clear() { size_ = 0; }
        char& at(std::size_t position) { return data_[position]; }
        void swap(Buffer& other) noexcept;

    private:
        std::unique_ptr<char[]> data_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

    // Each operation as its kind's byte and the fields it has, positions,
    // sizes and the cursor's lines in 16 bits each: a screen's sides stay
    // far below that. The characters of writeCells follow its fields.
    template <class... Fields>
    void record(Operation operation, std::string_view characters, Fields... fields);
    // Gives what was recorded to the drawing thread, waiting while it has
    // too much already; `show`: to be sent to the terminal at once.
    void handOver(bool show);
    void stopDrawing();
    // The drawing thread's loop.
    void draw();
    void showDrawn() noexcept;
    void carryOut(std::string_view operations);

    Display& display_;
    TerminalSession& session_;
    SessionCalls& calls_;
    sigset_t signals_;
    sigset_t heldBefore_{};
    screen::SendPolicy handOverPolicy_;
    // What the run's thread recorded and has not handed over yet.
    Buffer recorded_;
    // Where the last record begins while it is a writeCells, and the cell
    // after its run.
    std::optional<std::size_t> lastWrite_;
    CellPosition lastWriteEnd_{};

    // Shared by both threads, on cache lines of their own: the run's
    // thread would otherwise wait for them with every operation it records.
    alignas(64) std::mutex mutex_;
    // The drawing thread waits on `work_` for records, the run's thread on
    // `room_` for room and, once, for the drawing thread's start.
    std::condition_variable work_;
    std::condition_variable room_;
    // Handed over, not yet taken by the drawing thread.
    Buffer waiting_;
    // The drawing thread has its own file table.
    bool started_ = false;
    // What was handed over is to be shown without waiting for more.
    bool showWanted_ = false;
    // The run is over: draw what waits, show it and end.
    bool finishing_ = false;
    // The drawing thread waits for work: a hand-over has to wake it.
    bool drawerWaiting_ = false;
    // What the display answers, for the run's thread to read.
    std::atomic<bool> speaker_{false};
    alignas(64) std::thread thread_;
};

}  // namespace kolla::platform
