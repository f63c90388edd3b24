/*
 * Draws print items on a character grid, keeping the cursor itself and reporting its place to the
 * display. printText and printNumber make their checks, then pass the item through placeItem,
 * which may start a new row, to writeBytes, which splits it into runs of characters and control
 * bytes. These steps share the row, the column and the pending wrap. setUp has to come before any
 * printing, since it reads the size, the cursor and the drawing mode; restoreCursor gives back the
 * shape that setUp saved.
 */
#include "output/console.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "errors/run_time_error.h"
#include "output/control_bytes.h"
#include "output/number_format.h"

namespace kolla {

namespace {

// A tab writes at most eight blanks.
constexpr int longestTab = 8;
constexpr std::string_view tabBlanks = "        ";

// The position of the first control byte from `from` on, or `limit` when
// none comes before it.
std::size_t findControlByte(std::string_view text, std::size_t from, std::size_t limit)
{
    std::size_t position = from;
    // Eight bytes at a time while none of them is below 20h, where every
    // control byte lies: a byte below it borrows from its top bit.
    constexpr std::uint64_t ones = 0x0101010101010101U;
    constexpr std::uint64_t tops = 0x8080808080808080U;
    while (limit - position >= sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + position, sizeof word);
        // For 41h the difference is 21h, top bit clear; for 0Ah it is EAh, top bit set. Bytes from
        // 80h on are masked out by ~word. Other bytes below 20h, such as 01h, stop this loop too,
        // so the loop after it tests byte by byte.
        if (((word - ones * 0x20U) & ~word & tops) != 0)
            break;
        position += sizeof word;
    }
    while (position < limit && !isControlByte(text[position]))
        ++position;
    return position;
}

// Tab stops stand in columns 2, 10, 18, ...
bool isTabStop(int column)
{
    return column >= 2 && (column - 2) % 8 == 0;
}

}  // namespace

Console::Console(platform::Display& display, platform::Clock& clock, PrintChecks& checks)
    : display_(display), checks_(checks), tones_(display, clock, checks)
{
}

void Console::setUp()
{
    const platform::ScreenSize size = display_.size();
    // At least 1, because std::clamp below needs an upper bound that is not under its lower one.
    rows_ = std::max(size.rows, 1);
    columns_ = std::max(size.columns, 1);
    const platform::CellPosition cursor = display_.cursorRecord();
    row_ = std::clamp(cursor.row, 1, rows_);
    column_ = std::clamp(cursor.column, 1, columns_);
    wrapPending_ = false;
    attribute_ = 7;
    // Read before the cursor is hidden, or restoreCursor would give back the hidden shape.
    startShape_ = display_.cursorShape();
    gathering_ = display_.gathers();
    drawing_ = display_.visible();
    display_.startRun();
    display_.setCursorShape(platform::hiddenCursor);
    display_.flush();
}

void Console::printText(std::string_view text)
{
    checks_.checkBreak();
    if (drawing_)
        placeItem(text);
    operationDone();
}

void Console::printNumber(float value)
{
    // The checks and the formatting come before any drawing, so a number that raises overflow
    // leaves nothing on the screen, and it raises even when drawing is off.
    checks_.checkBreak();
    checks_.checkPendingError();
    const std::optional<std::string_view> number = numbers_.format(value);
    if (!number)
        raiseError(errors::overflow);
    if (drawing_)
        placeItem(*number);
    operationDone();
}

void Console::endLine()
{
    if (drawing_)
        lineBreak();
    operationDone();
}

void Console::writeText(std::string_view text)
{
    if (drawing_)
        writeBytes(text);
    operationDone();
}

void Console::flush()
{
    display_.flush();
}

void Console::waitForTones()
{
    tones_.waitForAll();
}

void Console::restoreCursor()
{
    updateCursorRecord();
    display_.setCursorShape(startShape_);
    display_.endRun();
    display_.flush();
}

void Console::operationDone()
{
    if (!gathering_)
        display_.flush();
}

void Console::placeItem(std::string_view text)
{
    // Every byte counts one column here, control bytes included. An item
    // longer than a whole row would not fit anywhere, so it is never moved.
    const std::size_t length = text.size();
    const bool fitsIntoRow = length <= static_cast<std::size_t>(columns_);
    // In 80 columns, 6 bytes from column 75 end in column 80 and stay; 7 would end in 81 and move
    // to the next row. The length is cast only once it is known to fit a row.
    if (!wrapPending_ && fitsIntoRow && column_ + static_cast<int>(length) - 1 > columns_)
        lineBreak();
    writeBytes(text);
}

void Console::writeBytes(std::string_view text)
{
    // An empty item must leave a pending wrap alone; going on would scroll for nothing.
    if (text.empty())
        return;
    if (wrapPending_) {
        scroll();
        row_ = rows_;
        column_ = 1;
        wrapPending_ = false;
    }
    std::size_t next = 0;
    while (next < text.size()) {
        if (!isControlByte(text[next])) {
            // The longest stretch of characters that stays on this row goes
            // to the display as one run.
            const std::size_t room = static_cast<std::size_t>(columns_ - column_ + 1);
            const std::size_t end = findControlByte(text, next + 1, std::min(text.size(), next + room));
            writeRun(text.substr(next, end - next));
            next = end;
            if (column_ > columns_)
                wrap(next < text.size());
            continue;
        }
        const auto control = static_cast<unsigned char>(text[next]);
        ++next;
        switch (static_cast<ControlByte>(control)) {
        case ControlByte::beep:
            tones_.add();
            break;
        case ControlByte::tab:
            writeTab(next < text.size());
            break;
        case ControlByte::lineFeed:
        case ControlByte::carriageReturn:
            column_ = 1;
            if (row_ < rows_)
                ++row_;
            else
                scroll();
            break;
        case ControlByte::home:
            row_ = 1;
            column_ = 1;
            break;
        case ControlByte::clearScreen:
            display_.clear(attribute_);
            row_ = 1;
            column_ = 1;
            break;
        case ControlByte::cursorRight:
            moveRight();
            break;
        case ControlByte::cursorLeft:
            moveLeft();
            break;
        case ControlByte::cursorUp:
            if (row_ > 1)
                --row_;
            break;
        case ControlByte::cursorDown:
            if (row_ < rows_)
                ++row_;
            break;
        }
    }
    updateCursorRecord();
}

// The characters must fit into the rest of the row. A filled row leaves column_ at columns_ + 1,
// and the caller has to wrap before the cursor is used again.
void Console::writeRun(std::string_view characters)
{
    display_.writeCells({row_, column_}, characters, attribute_);
    column_ += static_cast<int>(characters.size());
}

void Console::writeTab(bool moreBytesFollow)
{
    int written = 0;
    // At least one blank is written, so a tab on a stop goes on to the next: from column 2 it
    // fills 2 to 9. From column 78 of 80 it writes 3 blanks, wraps, and ends after one more at the
    // stop in column 2.
    do {
        // The blanks of this row: up to the next stop, the row's end or the
        // eighth blank, whichever comes first.
        const int room = columns_ - column_ + 1;
        int count = 1;
        while (count < room && written + count < longestTab && !isTabStop(column_ + count))
            ++count;
        writeRun(tabBlanks.substr(0, static_cast<std::size_t>(count)));
        written += count;
        if (column_ > columns_) {
            // The wrap puts the cursor into column 1, never a stop.
            const bool moreBlanks = written < longestTab && !isTabStop(1);
            // Blanks still to come count as well, or the bottom row would put off its scroll and
            // the loop would write over that row.
            wrap(moreBlanks || moreBytesFollow);
        }
    } while (written < longestTab && !isTabStop(column_));
}

void Console::wrap(bool anythingRemains)
{
    column_ = 1;
    if (row_ < rows_)
        ++row_;
    else if (anythingRemains)
        scroll();
    else
        wrapPending_ = true;
}

void Console::lineBreak()
{
    // A pending wrap owes one scroll and the line break another, so a line that just fills the
    // bottom row is followed by an empty one.
    if (wrapPending_) {
        scroll();
        wrapPending_ = false;
    }
    column_ = 1;
    if (row_ < rows_)
        ++row_;
    else
        scroll();
    updateCursorRecord();
}

void Console::scroll()
{
    display_.scrollUp(attribute_);
}

void Console::moveRight()
{
    // In the bottom right cell the cursor stays put; nothing scrolls.
    if (column_ < columns_) {
        ++column_;
    } else if (row_ < rows_) {
        column_ = 1;
        ++row_;
    }
}

void Console::moveLeft()
{
    if (column_ > 1) {
        --column_;
    } else if (row_ > 1) {
        column_ = columns_;
        --row_;
    }
}

void Console::updateCursorRecord()
{
    display_.setCursorRecord({row_, column_});
}

}  // namespace kolla
