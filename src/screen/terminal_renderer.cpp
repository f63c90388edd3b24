#include "screen/terminal_renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <utility>

namespace kolla::screen {

namespace {

// The cursor shown again, the last part of every restoring sequence.
constexpr std::string_view showCursorSequence = "\x1b[?25h";

// A parameter of a sequence, never negative.
void appendNumber(std::string& output, int value)
{
    std::array<char, 12> digits{};
    const auto converted = std::to_chars(digits.data(), digits.data() + digits.size(), std::max(value, 0));
    output.append(digits.data(), converted.ptr);
}

// ESC [ row ; column H, with the parts left out that the terminal takes as 1.
std::string absoluteMove(platform::CellPosition target)
{
    std::string sequence = "\x1b[";
    if (target.row != 1 || target.column != 1)
        appendNumber(sequence, target.row);
    if (target.column != 1) {
        sequence.push_back(';');
        appendNumber(sequence, target.column);
    }
    sequence.push_back('H');
    return sequence;
}

// ESC [ n C (right) or ESC [ n D (left), n left out when it is 1.
std::string horizontalMove(int distance)
{
    std::string sequence = "\x1b[";
    const int steps = distance < 0 ? -distance : distance;
    if (steps != 1)
        appendNumber(sequence, steps);
    sequence.push_back(distance < 0 ? 'D' : 'C');
    return sequence;
}

// The colours of a text-mode attribute byte; 7 is the terminal's own default.
std::string selectGraphicRendition(std::uint8_t attribute)
{
    if (attribute == 7)
        return "\x1b[m";
    // Text-mode colour numbers count blue, green, red; ANSI counts red, green, blue.
    static constexpr std::array<int, 8> ansiColour = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string sequence = "\x1b[0;";
    appendNumber(sequence, ((attribute & 0x08) != 0 ? 90 : 30) + ansiColour[attribute & 0x07]);
    sequence.push_back(';');
    appendNumber(sequence, 40 + ansiColour[(attribute >> 4) & 0x07]);
    if ((attribute & 0x80) != 0)
        sequence += ";5";
    sequence.push_back('m');
    return sequence;
}

}  // namespace

TerminalRenderer::TerminalRenderer(platform::ScreenSize size, RendererOptions options, platform::CellPosition knownFrom)
    : grid_(size, knownFrom), window_(grid_.size()), options_(std::move(options))
{
    textBelowNone(scanLowestText());
    markSent();
}

void TerminalRenderer::textOn(int row)
{
    lowestText_ = std::max(lowestText_, row);
    lowestSinceMark_ = std::max(lowestSinceMark_, row);
}

void TerminalRenderer::textBelowNone(int row)
{
    lowestText_ = row;
    lowestSinceMark_ = std::max(lowestSinceMark_, row);
}

void TerminalRenderer::windowScrolled()
{
    lowestText_ = std::max(lowestText_ - 1, 0);
}

int TerminalRenderer::scanLowestText() const
{
    for (int row = grid_.size().rows; row >= 1; --row) {
        const int shownAt = row + offset_;
        if (shownAt < 1)
            break;
        if (shownAt > window_.rows)
            continue;
        const std::string_view known = grid_.rowKnown(row);
        const std::string_view characters = grid_.rowCharacters(row);
        for (std::size_t column = 0; column < characters.size(); ++column) {
            if (known[column] == 0 || characters[column] != ' ')
                return shownAt;
        }
    }
    return 0;
}

platform::CellPosition TerminalRenderer::windowPosition(platform::CellPosition cell) const
{
    return {std::clamp(cell.row + offset_, 1, window_.rows), std::clamp(cell.column, 1, window_.columns)};
}

void TerminalRenderer::writeCells(platform::CellPosition start, std::string_view characters, std::uint8_t attribute)
{
    const platform::ScreenSize size = grid_.size();
    if (characters.empty() || start.row < 1 || start.row > size.rows || start.column < 1 || start.column > size.columns)
        return;
    if (characters.size() > static_cast<std::size_t>(size.columns - start.column + 1))
        characters = characters.substr(0, static_cast<std::size_t>(size.columns - start.column + 1));
    bringIntoSight(start.row);
    grid_.write(start, characters, attribute);
    drawRun({start.row + offset_, start.column}, characters, attribute);
}

void TerminalRenderer::drawRun(platform::CellPosition start, std::string_view characters, std::uint8_t attribute)
{
    const int columns = window_.columns;
    if (start.row < 1 || start.row > window_.rows || start.column > columns)
        return;
    characters = characters.substr(0, static_cast<std::size_t>(columns - start.column + 1));
    moveTo(start);
    useAttribute(attribute);
    useAutowrap(start.column + static_cast<int>(characters.size()) - 1 < columns);
    appendGlyphs(characters);
    if (characters.find_first_not_of(' ') != std::string_view::npos)
        textOn(start.row);
    cursor_.column += static_cast<int>(characters.size());
    if (cursor_.column > columns)
        columnKnown_ = false;
}

void TerminalRenderer::drawRow(int row)
{
    const std::string_view characters = grid_.rowCharacters(row);
    const std::string_view attributes = grid_.rowAttributes(row);
    const std::string_view known = grid_.rowKnown(row);
    for (std::size_t start = 0; start < characters.size();) {
        std::size_t end = start + 1;
        while (end < characters.size() && attributes[end] == attributes[start] && known[end] == known[start])
            ++end;
        if (known[start] != 0) {
            drawRun({row + offset_, static_cast<int>(start) + 1}, characters.substr(start, end - start),
                static_cast<std::uint8_t>(attributes[start]));
        }
        start = end;
    }
}

void TerminalRenderer::bringIntoSight(int row)
{
    if (row + offset_ < 1) {
        // Above the window: the window shows the cells from that row down.
        offset_ = 1 - row;
        useAttribute(7);
        output_ += "\x1b[2J";
        textBelowNone(0);
        for (int shown = 1; shown <= grid_.size().rows; ++shown)
            drawRow(shown);
        return;
    }
    while (row + offset_ > window_.rows) {
        // The window's top row goes into the scroll-back, as the cells' rows above it did.
        if (!rowKnown_ || cursor_.row != window_.rows)
            moveTo({window_.rows, 1});
        nextRow();
        --offset_;
        drawRow(window_.rows - offset_);
    }
}

void TerminalRenderer::scrollUp(std::uint8_t attribute)
{
    const int bottom = grid_.size().rows;
    bringIntoSight(bottom);
    grid_.scrollUp(attribute);
    // The incoming row takes the current background colour.
    useAttribute(attribute);
    if (!rowKnown_ || cursor_.row != bottom + offset_)
        moveTo({bottom + offset_, 1});
    nextRow();
}

void TerminalRenderer::nextRow()
{
    if (cursor_.row >= window_.rows)
        windowScrolled();
    const int next = std::min(cursor_.row + 1, window_.rows);
    const std::string_view lineBreak = this->lineBreak();
    if (lineBreak.empty()) {
        // A line feed that keeps the column, then column 1 by its number.
        output_.push_back('\n');
        columnKnown_ = false;
        cursor_.row = next;
        moveTo({next, 1});
        return;
    }
    output_ += lineBreak;
    cursor_ = {next, 1};
    columnKnown_ = true;
}

std::string_view TerminalRenderer::lineBreak() const
{
    if (options_.lineFeedReturns)
        return "\n";
    if (options_.carriageReturnReturns)
        return "\r\n";
    return {};
}

void TerminalRenderer::clear(std::uint8_t attribute)
{
    grid_.clear(attribute);
    // Blank everywhere, the cells may show from the window's top again.
    offset_ = std::max(window_.rows - grid_.size().rows, 0);
    useAttribute(attribute);
    output_ += "\x1b[2J\x1b[H";
    textBelowNone(0);
    cursor_ = {1, 1};
    rowKnown_ = true;
    columnKnown_ = true;
}

void TerminalRenderer::beep()
{
    output_.push_back('\a');
}

void TerminalRenderer::hideCursor()
{
    output_ += runModes;
    rowKnown_ = false;
    columnKnown_ = false;
}

void TerminalRenderer::showCursor(platform::CellPosition position)
{
    output_ += "\x1b[r";
    rowKnown_ = false;
    columnKnown_ = false;
    bringIntoSight(position.row);
    moveTo(windowPosition(position));
    output_ += "\x1b[?7h";
    output_ += showCursorSequence;
    autowrap_ = Autowrap::on;
}

void TerminalRenderer::redraw()
{
    output_.clear();
    rowKnown_ = false;
    columnKnown_ = false;
    attribute_ = -1;
    autowrap_ = Autowrap::unknown;
    hideCursor();
    for (int row = 1; row <= grid_.size().rows; ++row)
        drawRow(row);
    // Until the drawing has arrived, the window shows what others left there.
    lowestText_ = scanLowestText();
    lowestSinceMark_ = window_.rows;
}

void TerminalRenderer::resize(platform::ScreenSize window, platform::CellPosition cursor)
{
    window_ = {std::max(window.rows, 1), std::max(window.columns, 1)};
    const int rows = grid_.size().rows;
    // The bottom rows together where there is room; otherwise as few rows
    // above the cursor's go out of sight as it takes.
    offset_ =
        window_.rows >= rows ? window_.rows - rows : std::clamp(window_.rows - cursor.row, window_.rows - rows, 0);
    redraw();
    // CAN ends a sequence that a sending cut in two; the colours of the
    // cleared cells are the terminal's own.
    output_.insert(0, "\x18\x1b[m\x1b[2J");
    attribute_ = attribute_ == -1 ? 7 : attribute_;
}

namespace {

// CAN first: it cancels a sequence that a signal cut in two. `beforeShown`
// goes in just before the cursor is shown again.
std::string restoreAt(platform::CellPosition position, std::string_view beforeShown)
{
    std::string sequence = "\x18\x1b[?7h\x1b[r" + absoluteMove(position);
    sequence += beforeShown;
    sequence += showCursorSequence;
    return sequence;
}

}  // namespace

std::string TerminalRenderer::restoreSequence(platform::CellPosition position)
{
    return restoreAt(position, {});
}

std::string TerminalRenderer::restoreBelow(int lowest, platform::CellPosition cursor) const
{
    const int row = std::max(lowest + 1, windowPosition(cursor).row);
    if (row <= window_.rows) {
        // What the terminal showed below the program's start is not known:
        // it is erased, in the terminal's own colours, so that no text stands
        // below the cursor.
        return restoreAt({row, 1}, "\x1b[m\x1b[J");
    }
    // A line feed on the bottom row scrolls the text up by one.
    return restoreAt({window_.rows, 1}, "\n");
}

void TerminalRenderer::moveTo(platform::CellPosition target)
{
    if (rowKnown_ && columnKnown_ && cursor_ == target)
        return;
    std::string best = absoluteMove(target);
    const auto consider = [&best](std::string candidate) {
        if (candidate.size() < best.size())
            best = std::move(candidate);
    };
    if (rowKnown_ && cursor_.row == target.row) {
        if (columnKnown_)
            consider(horizontalMove(target.column - cursor_.column));
        if (options_.carriageReturnReturns)
            consider(target.column == 1 ? std::string("\r") : "\r" + horizontalMove(target.column - 1));
    }
    // A line break above the bottom row: the next row, column 1, without a scroll.
    if (rowKnown_ && target.row == cursor_.row + 1 && target.column == 1 && !lineBreak().empty())
        consider(std::string(lineBreak()));
    output_ += best;
    cursor_ = target;
    rowKnown_ = true;
    columnKnown_ = true;
}

void TerminalRenderer::useAutowrap(bool wanted)
{
    if (wanted) {
        if (autowrap_ == Autowrap::off) {
            output_ += "\x1b[?7h";
            autowrap_ = Autowrap::on;
        }
    } else if (autowrap_ != Autowrap::off) {
        output_ += "\x1b[?7l";
        autowrap_ = Autowrap::off;
    }
}

void TerminalRenderer::useAttribute(std::uint8_t attribute)
{
    if (attribute_ == attribute)
        return;
    output_ += selectGraphicRendition(attribute);
    attribute_ = attribute;
}

void TerminalRenderer::appendGlyphs(std::string_view characters)
{
    const auto printable = [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return byte >= 0x20 && byte < 0x7f;
    };
    // Text is mostly printable ASCII, which goes out as it is, in one piece.
    const auto plainEnd = std::find_if_not(characters.begin(), characters.end(), printable);
    output_.append(characters.begin(), plainEnd);
    for (const char character : characters.substr(static_cast<std::size_t>(plainEnd - characters.begin()))) {
        if (printable(character))
            output_.push_back(character);
        else
            output_ += options_.glyphs[static_cast<unsigned char>(character)];
    }
}

}  // namespace kolla::screen
