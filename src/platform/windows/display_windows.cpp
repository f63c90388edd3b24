/*
 * Draws a character screen into the window of the Windows console's screen buffer. Writes, scrolls
 * and clears first change only the grid and a record of what is pending: a clear, a count of
 * scrolls and one range of changed columns per row. send() replays them in that order and leaves
 * the cells to writeBlock(). The public methods that gather or send take the session's lock, while
 * the private ones and restoreLocked() rely on their caller to hold it.
 */
#include "platform/windows/display_windows.h"

#include <algorithm>

#include <windows.h>

#include "platform/windows/code_set_windows.h"

namespace kolla::platform {

namespace {

// A bound against absurd sizes; real consoles stay far below it.
constexpr int largestSide = 1000;
// A CHAR_INFO takes 4 bytes, so one call carries at most 65536 / 4 = 16384 cells.
constexpr int largestCallCells = 64 * 1024 / static_cast<int>(sizeof(CHAR_INFO));

HANDLE handleOf(void* output)
{
    return static_cast<HANDLE>(output);
}

}  // namespace

// Either early return leaves output_ null and grid_ empty, the state that the other methods test
// for before they draw.
ConsoleDisplay::ConsoleDisplay(ConsoleSession& session) : session_(session)
{
    HANDLE output = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return;
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    CONSOLE_CURSOR_INFO cursor{};
    if (::GetConsoleScreenBufferInfo(output, &buffer) == 0 || ::GetConsoleCursorInfo(output, &cursor) == 0) {
        ::CloseHandle(output);
        return;
    }
    // The window's edges are inclusive and count from 0 within the buffer, while rows and columns
    // here count from 1. With Top 100 and Bottom 124 the size is 25 rows, and a cursor at Y 110 is
    // in row 11. The clamp covers a cursor that lies outside the window.
    const SMALL_RECT& window = buffer.srWindow;
    left_ = window.Left;
    top_ = window.Top;
    size_ = {std::clamp(window.Bottom - window.Top + 1, 1, largestSide),
        std::clamp(window.Right - window.Left + 1, 1, largestSide)};
    start_ = {std::clamp(buffer.dwCursorPosition.Y - window.Top + 1, 1, size_.rows),
        std::clamp(buffer.dwCursorPosition.X - window.Left + 1, 1, size_.columns)};
    record_ = start_;
    found_ = {cursor.bVisible != FALSE, static_cast<std::uint16_t>(cursor.dwSize)};
    shape_ = found_;
    grid_.emplace(size_, start_);
    changes_.resize(static_cast<std::size_t>(size_.rows));

    // attach() comes last, since from then on another thread may reach this object through the
    // session and must find it complete.
    const std::lock_guard lock(session_.lock());
    output_ = output;
    session_.attach(this);
}

ConsoleDisplay::~ConsoleDisplay()
{
    // One hold of the lock covers all three steps: the restore still needs the open handle, and
    // the handle may close only once the session no longer refers to this display.
    const std::lock_guard lock(session_.lock());
    restoreLocked();
    session_.detach(this);
    if (output_ != nullptr)
        ::CloseHandle(handleOf(output_));
}

CellPosition ConsoleDisplay::cursorRecord()
{
    const std::lock_guard lock(session_.lock());
    return record_;
}

// Widens the row's range to cover the new columns: 5 to 8 and then 20 to 22 become 5 to 22, and
// send() takes the cells between from the grid too. Columns must start at 1, as a first of 0 means
// an unchanged row.
void ConsoleDisplay::change(int row, int first, int last)
{
    Change& changed = changes_[static_cast<std::size_t>(row - 1)];
    if (changed.first == 0) {
        changed = {first, last};
        return;
    }
    changed.first = std::min(changed.first, first);
    changed.last = std::max(changed.last, last);
}

void ConsoleDisplay::writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute)
{
    const std::lock_guard lock(session_.lock());
    if (!grid_ || characters.empty() || start.row < 1 || start.row > size_.rows || start.column < 1 ||
        start.column > size_.columns)
        return;
    grid_->write(start, characters, attribute);
    // Text past the right edge marks nothing beyond it: 10 characters from column 78 of 80 mark 78
    // to 80.
    const int last = std::min(size_.columns, start.column + static_cast<int>(characters.size()) - 1);
    change(start.row, start.column, last);
}

void ConsoleDisplay::scrollUp(std::uint8_t attribute)
{
    const std::lock_guard lock(session_.lock());
    if (!grid_)
        return;
    grid_->scrollUp(attribute);
    // A changed row moves with its cells; the row that comes in is drawn
    // from the grid, whatever the console's scroll filled it with.
    std::move(changes_.begin() + 1, changes_.end(), changes_.begin());
    changes_.back() = {1, size_.columns};
    scrollAttribute_ = attribute;
    // A whole window that has scrolled by is shown: what follows is read
    // row by row, and long runs must not leave the screen standing.
    if (++scrollsPending_ >= size_.rows)
        send();
}

void ConsoleDisplay::clear(std::uint8_t attribute)
{
    const std::lock_guard lock(session_.lock());
    if (!grid_)
        return;
    grid_->clear(attribute);
    clearPending_ = attribute;
    // A clear covers whatever was gathered before it, so older scrolls and changes are dropped.
    // Kept, they would be replayed after the clear, as send() puts the clear first.
    scrollsPending_ = 0;
    std::fill(changes_.begin(), changes_.end(), Change{});
}

void ConsoleDisplay::setCursorRecord(CellPosition position)
{
    const std::lock_guard lock(session_.lock());
    // Stored as given; endRunLocked() clamps it to the window when the cursor is placed.
    record_ = position;
}

void ConsoleDisplay::setCursorShape(CursorShape shape)
{
    const std::lock_guard lock(session_.lock());
    if (output_ == nullptr)
        return;
    shape_ = shape;
    // Within a run only hiding takes effect at once; a visible shape stays in shape_ for endRun().
    if (inRun_ && shape.visible)
        return;
    // A shape of 0 lines takes the size found at construction. The console accepts only 1 to 100
    // percent, hence the clamp.
    const CONSOLE_CURSOR_INFO given{std::clamp<DWORD>(shape.lines == 0 ? found_.lines : shape.lines, 1, 100),
        shape.visible ? TRUE : FALSE};
    ::SetConsoleCursorInfo(handleOf(output_), &given);
}

void ConsoleDisplay::startRun()
{
    const std::lock_guard lock(session_.lock());
    if (output_ != nullptr)
        inRun_ = true;
}

void ConsoleDisplay::endRun()
{
    const std::lock_guard lock(session_.lock());
    if (output_ != nullptr && inRun_)
        endRunLocked(shape_);
}

// send() comes before inRun_ is cleared: it allocates and may throw, and a run still marked as
// open lets restoreLocked() give the cursor back later.
void ConsoleDisplay::endRunLocked(CursorShape shape)
{
    send();
    inRun_ = false;
    const COORD position{static_cast<SHORT>(left_ + std::clamp(record_.column, 1, size_.columns) - 1),
        static_cast<SHORT>(top_ + std::clamp(record_.row, 1, size_.rows) - 1)};
    ::SetConsoleCursorPosition(handleOf(output_), position);
    const CONSOLE_CURSOR_INFO given{std::clamp<DWORD>(shape.lines == 0 ? found_.lines : shape.lines, 1, 100),
        shape.visible ? TRUE : FALSE};
    ::SetConsoleCursorInfo(handleOf(output_), &given);
}

void ConsoleDisplay::beep()
{
    // Read without the lock, as output_ does not change after construction.
    if (output_ != nullptr)
        tones_.play();
}

void ConsoleDisplay::flush()
{
    const std::lock_guard lock(session_.lock());
    send();
}

void ConsoleDisplay::restoreLocked() noexcept
{
    if (output_ == nullptr || !inRun_)
        return;
    // An exception that left this noexcept function would end the process by std::terminate,
    // before the cursor was given back.
    try {
        endRunLocked(found_);
    } catch (...) {
        // The cursor is given back even when the last cells cannot be shown.
        inRun_ = false;
        const CONSOLE_CURSOR_INFO given{std::clamp<DWORD>(found_.lines, 1, 100), found_.visible ? TRUE : FALSE};
        ::SetConsoleCursorInfo(handleOf(output_), &given);
    }
}

void ConsoleDisplay::send()
{
    if (!grid_)
        return;
    const HANDLE output = handleOf(output_);
    // Tests whether a clear is pending, not its attribute, so a clear with attribute 0 counts too.
    if (clearPending_) {
        // Filled row by row because the buffer may be wider than the window, and a single long
        // fill would run on past the window's right edge.
        for (int row = 0; row < size_.rows; ++row) {
            const COORD start{left_, static_cast<SHORT>(top_ + row)};
            DWORD done = 0;
            ::FillConsoleOutputCharacterW(output, L' ', static_cast<DWORD>(size_.columns), start, &done);
            ::FillConsoleOutputAttribute(output, *clearPending_, static_cast<DWORD>(size_.columns), start, &done);
        }
        clearPending_.reset();
    }
    // Past a whole window every row is drawn anew anyway.
    if (scrollsPending_ > 0 && scrollsPending_ < size_.rows) {
        const SMALL_RECT window{left_, top_, static_cast<SHORT>(left_ + size_.columns - 1),
            static_cast<SHORT>(top_ + size_.rows - 1)};
        // With 25 rows and 3 scrolls pending, the window's rows 4 to 25 move up to 1 to 22. The
        // window is also the clip rectangle, so the rest of the buffer keeps its text.
        const SMALL_RECT moved{window.Left, static_cast<SHORT>(window.Top + scrollsPending_), window.Right,
            window.Bottom};
        CHAR_INFO fill{};
        fill.Char.UnicodeChar = L' ';
        fill.Attributes = scrollAttribute_;
        ::ScrollConsoleScreenBufferW(output, &moved, &window, COORD{left_, top_}, &fill);
    }
    scrollsPending_ = 0;

    // Rows changed in full and known throughout go out as one block; in the
    // others only the known cells of the changed columns are written, so the
    // text that was on the console before the program stays.
    int row = 1;
    while (row <= size_.rows) {
        const Change changed = changes_[static_cast<std::size_t>(row - 1)];
        if (changed.first == 0) {
            ++row;
            continue;
        }
        const auto fullAndKnown = [&](int candidate) {
            const Change other = changes_[static_cast<std::size_t>(candidate - 1)];
            const std::string_view known = grid_->rowKnown(candidate);
            return other.first == 1 && other.last == size_.columns && std::ranges::find(known, '\0') == known.end();
        };
        if (fullAndKnown(row)) {
            int last = row;
            while (last < size_.rows && fullAndKnown(last + 1))
                ++last;
            writeBlock(row, last, 1, size_.columns);
            row = last + 1;
            continue;
        }
        const std::string_view known = grid_->rowKnown(row);
        int column = changed.first;
        while (column <= changed.last) {
            if (known[static_cast<std::size_t>(column - 1)] == 0) {
                ++column;
                continue;
            }
            // Columns count from 1 and the view from 0, so known[end] is the column after end. If
            // columns 1 to 10 changed and 4 to 6 are unknown, two writes go out, 1 to 3 and 7 to
            // 10.
            int end = column;
            while (end < changed.last && known[static_cast<std::size_t>(end)] != 0)
                ++end;
            writeBlock(row, row, column, end);
            column = end + 1;
        }
        ++row;
    }
    // Cleared only after every row has gone out, so that rows still count as changed if a write
    // throws on the way.
    std::fill(changes_.begin(), changes_.end(), Change{});
}

void ConsoleDisplay::writeBlock(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    const int width = lastColumn - firstColumn + 1;
    // Older consoles refuse a call of more than 64 KiB of cells.
    const int rowsPerCall = std::max(1, largestCallCells / width);
    // The pieces fit one call each, so the recursion goes one level deep. At 1000 columns a call
    // takes 16 rows, and 50 rows go out as 16, 16, 16 and 2.
    if (lastRow - firstRow + 1 > rowsPerCall) {
        for (int row = firstRow; row <= lastRow; row += rowsPerCall)
            writeBlock(row, std::min(lastRow, row + rowsPerCall - 1), firstColumn, lastColumn);
        return;
    }
    const int height = lastRow - firstRow + 1;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::string_view characters = grid_->rowCharacters(row);
        const std::string_view attributes = grid_->rowAttributes(row);
        CHAR_INFO* cell = cells.data() + static_cast<std::size_t>(row - firstRow) * static_cast<std::size_t>(width);
        for (int column = firstColumn; column <= lastColumn; ++column, ++cell) {
            const auto index = static_cast<std::size_t>(column - 1);
            cell->Char.UnicodeChar = screenGlyph(static_cast<unsigned char>(characters[index]));
            // The cast keeps a byte such as 0x9F from being sign-extended to 0xFF9F, which would
            // set attribute bits above the colours.
            cell->Attributes = static_cast<unsigned char>(attributes[index]);
        }
    }
    // Inclusive on all sides and not const, because the call writes back the rectangle it actually
    // used.
    SMALL_RECT region{static_cast<SHORT>(left_ + firstColumn - 1), static_cast<SHORT>(top_ + firstRow - 1),
        static_cast<SHORT>(left_ + lastColumn - 1), static_cast<SHORT>(top_ + lastRow - 1)};
    ::WriteConsoleOutputW(handleOf(output_), cells.data(), COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)},
        COORD{0, 0}, &region);
}

}  // namespace kolla::platform
