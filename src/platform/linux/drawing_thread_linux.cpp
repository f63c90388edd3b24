#include "platform/linux/drawing_thread_linux.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "screen/send_policy.h"

namespace kolla::platform {

DrawingThread::DrawingThread(Display& display, TerminalSession& session, SessionCalls& calls, Clock& clock,
    sigset_t signals)
    : display_(display), session_(session), calls_(calls), signals_(signals),
      handOverPolicy_(clock, handOverSize, screen::SendPolicy::defaultDelay, handOverCheckEvery)
{
    session_.shareWith(this);
}

DrawingThread::~DrawingThread()
{
    stopDrawing();
    session_.shareWith(nullptr);
}

void DrawingThread::startRun()
{
    display_.startRun();
    if (thread_.joinable() || !display_.visible())
        return;
    speaker_.store(display_.hasSpeaker());
    finishing_ = false;
    started_ = false;
    // The new thread starts with the signals let through; the run's thread
    // holds them from now on. Without a thread to be had (no task or no
    // memory for one) the run's thread draws, as it would alone.
    try {
        thread_ = std::thread([this] { draw(); });
    } catch (const std::system_error&) {
        return;
    } catch (const std::bad_alloc&) {
        return;
    }
    calls_.sigprocmask(SIG_BLOCK, &signals_, &heldBefore_);
    // Nothing is opened before the drawing thread has its own file table.
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return started_; });
}

void DrawingThread::endRun()
{
    stopDrawing();
    display_.endRun();
}

void DrawingThread::stopDrawing()
{
    if (!thread_.joinable())
        return;
    try {
        handOver(false);
    } catch (const std::bad_alloc&) {
        // No room to hand the rest over: it is not drawn, and the end
        // still comes.
        recorded_.clear();
    }
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    work_.notify_one();
    thread_.join();
    calls_.sigprocmask(SIG_SETMASK, &heldBefore_, nullptr);
}

bool DrawingThread::hasSpeaker()
{
    return thread_.joinable() ? speaker_.load() : display_.hasSpeaker();
}

void DrawingThread::writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute)
{
    if (!thread_.joinable()) {
        display_.writeCells(start, characters, attribute);
        return;
    }
    const std::size_t at = recorded_.size();
    record(Operation::writeCells, characters, attribute, start.row, start.column, characters.size());
    if (recorded_.size() > at) {
        lastWrite_ = at;
        lastWriteEnd_ = {start.row, start.column + static_cast<int>(characters.size())};
    }
}

void DrawingThread::scrollUp(std::uint8_t attribute)
{
    if (!thread_.joinable()) {
        display_.scrollUp(attribute);
        return;
    }
    record(Operation::scrollUp, {}, attribute);
}

void DrawingThread::clear(std::uint8_t attribute)
{
    if (!thread_.joinable()) {
        display_.clear(attribute);
        return;
    }
    record(Operation::clear, {}, attribute);
}

void DrawingThread::setCursorRecord(CellPosition position)
{
    if (!thread_.joinable()) {
        display_.setCursorRecord(position);
        return;
    }
    if (lastWrite_ && position == lastWriteEnd_) {
        recorded_.at(*lastWrite_) = static_cast<char>(Operation::writeCellsThenRecord);
        lastWrite_.reset();
        return;
    }
    record(Operation::cursorRecord, {}, position.row, position.column);
}

void DrawingThread::setCursorShape(CursorShape shape)
{
    if (!thread_.joinable()) {
        display_.setCursorShape(shape);
        return;
    }
    record(Operation::cursorShape, {}, shape.visible, shape.lines);
}

void DrawingThread::beep()
{
    if (!thread_.joinable()) {
        display_.beep();
        return;
    }
    // A tone starts when it is asked for: the console times the next one.
    record(Operation::beep, {});
    handOver(true);
}

void DrawingThread::flush()
{
    if (!thread_.joinable()) {
        display_.flush();
        return;
    }
    // The drawing thread shows it all, whatever the run's thread does meanwhile.
    handOver(true);
}

char* DrawingThread::Buffer::extend(std::size_t count)
{
    if (count > capacity_ - size_) {
        const std::size_t capacity = std::max(size_ + count, 2 * capacity_);
        auto room = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0)
            std::memcpy(room.get(), data_.get(), size_);
        data_ = std::move(room);
        capacity_ = capacity;
    }
    char* end = data_.get() + size_;
    size_ += count;
    return end;
}

void DrawingThread::Buffer::swap(Buffer& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
}

namespace {

void put(char*& at, std::uint16_t field)
{
    std::memcpy(at, &field, sizeof field);
    at += sizeof field;
}

std::uint16_t take(std::string_view& operations)
{
    std::uint16_t field = 0;
    std::memcpy(&field, operations.data(), sizeof field);
    operations.remove_prefix(sizeof field);
    return field;
}

}  // namespace

template <class... Fields>
void DrawingThread::record(Operation operation, std::string_view characters, Fields... fields)
{
    lastWrite_.reset();
    char* at = recorded_.extend(1 + sizeof(std::uint16_t) * sizeof...(Fields) + characters.size());
    *at++ = static_cast<char>(operation);
    (put(at, static_cast<std::uint16_t>(fields)), ...);
    if (!characters.empty())
        std::memcpy(at, characters.data(), characters.size());
    if (handOverPolicy_.due(recorded_.size()))
        handOver(false);
}

void DrawingThread::handOver(bool show)
{
    if (recorded_.empty() && !show)
        return;
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return waiting_.size() < waitingLimit; });
        waiting_.append(recorded_);
        showWanted_ = showWanted_ || show;
        wake = drawerWaiting_;
    }
    recorded_.clear();
    lastWrite_.reset();
    handOverPolicy_.sent();
    if (wake)
        work_.notify_one();
}

void DrawingThread::draw()
{
    // The run's thread writes the report once for every pair: with a file
    // table of its own again, each of those writes takes the kernel's short
    // way for a table that no other thread uses. The copy holds what was
    // open at the start, the terminal among it; where the kernel refuses,
    // both share the table, which costs only time.
    calls_.unshareFileTable();
    {
        const std::lock_guard lock(mutex_);
        started_ = true;
    }
    room_.notify_one();
    Buffer operations;
    bool failed = false;
    bool unsent = false;
    for (;;) {
        bool finished = false;
        bool show = false;
        {
            std::unique_lock lock(mutex_);
            const auto given = [this] { return !waiting_.empty() || showWanted_ || finishing_; };
            drawerWaiting_ = true;
            // What was drawn and not shown yet goes out once nothing more
            // has come for as long as a display lets its oldest byte wait.
            if (unsent && !work_.wait_for(lock, screen::SendPolicy::defaultDelay, given))
                show = true;
            else
                work_.wait(lock, given);
            drawerWaiting_ = false;
            operations.swap(waiting_);
            finished = finishing_ && operations.empty();
            show = show || std::exchange(showWanted_, false) || finishing_;
        }
        room_.notify_one();
        if (finished) {
            // What was drawn last goes out before the run's thread goes on.
            if (unsent && !failed)
                showDrawn();
            return;
        }
        // Drawing cannot fail for the run: without the memory to go on, the
        // rest is not drawn, and the session still gives the terminal back.
        if (!failed) {
            try {
                carryOut(operations.view());
                if (show)
                    display_.flush();
                unsent = !show;
                speaker_.store(display_.hasSpeaker());
            } catch (...) {
                failed = true;
                unsent = false;
                speaker_.store(false);
            }
        }
        operations.clear();
    }
}

void DrawingThread::showDrawn() noexcept
{
    try {
        display_.flush();
    } catch (...) {
        // The run's thread sends it at the end.
    }
}

void DrawingThread::carryOut(std::string_view operations)
{
    while (!operations.empty()) {
        const auto operation = static_cast<Operation>(operations.front());
        operations.remove_prefix(1);
        switch (operation) {
        case Operation::writeCells:
        case Operation::writeCellsThenRecord: {
            const auto attribute = static_cast<std::uint8_t>(take(operations));
            const int row = take(operations);
            const int column = take(operations);
            const std::size_t length = take(operations);
            display_.writeCells({row, column}, operations.substr(0, length), attribute);
            operations.remove_prefix(length);
            if (operation == Operation::writeCellsThenRecord)
                display_.setCursorRecord({row, column + static_cast<int>(length)});
            break;
        }
        case Operation::scrollUp:
            display_.scrollUp(static_cast<std::uint8_t>(take(operations)));
            break;
        case Operation::clear:
            display_.clear(static_cast<std::uint8_t>(take(operations)));
            break;
        case Operation::cursorRecord: {
            const int row = take(operations);
            const int column = take(operations);
            display_.setCursorRecord({row, column});
            break;
        }
        case Operation::cursorShape: {
            const bool visible = take(operations) != 0;
            const std::uint16_t lines = take(operations);
            display_.setCursorShape({visible, lines});
            break;
        }
        case Operation::beep:
            display_.beep();
            break;
        }
    }
}

}  // namespace kolla::platform
