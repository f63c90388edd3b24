#include "screen/line_renderer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kolla::screen {

LineRenderer::LineRenderer(platform::ScreenSize size, code_page::GlyphTable glyphs, std::string lineEnd,
    platform::CellPosition cursor)
    : grid_(size), glyphs_(std::move(glyphs)), lineEnd_(std::move(lineEnd)), cursor_(cursor)
{
}

void LineRenderer::writeCells(platform::CellPosition start, std::string_view characters, std::uint8_t attribute)
{
    const platform::ScreenSize size = grid_.size();
    if (characters.empty() || start.row < 1 || start.row > size.rows || start.column < 1 || start.column > size.columns)
        return;
    follow(start);
    grid_.write(start, characters, attribute);
    cursor_.column = std::min(size.columns + 1, start.column + static_cast<int>(characters.size()));
}

void LineRenderer::scrollUp(std::uint8_t attribute)
{
    const int bottom = grid_.size().rows;
    if (cursor_.row == bottom)
        appendRow(bottom);
    grid_.scrollUp(attribute);
    cursor_ = {bottom, 1};
}

void LineRenderer::clear(std::uint8_t attribute)
{
    grid_.clear(attribute);
    cursor_ = {1, 1};
}

void LineRenderer::beep()
{
    output_.push_back('\a');
}

void LineRenderer::moveCursor(platform::CellPosition position)
{
    // A row filled to its last cell at the bottom keeps the cursor until
    // the scroll that it calls for, or the end.
    if (cursor_.column > grid_.size().columns && position == platform::CellPosition{cursor_.row, 1})
        return;
    follow(position);
}

void LineRenderer::finish()
{
    const int columns = std::min(cursor_.column - 1, grid_.size().columns);
    if (columns <= 0)
        return;
    const std::string_view characters = grid_.rowCharacters(cursor_.row).substr(0, static_cast<std::size_t>(columns));
    for (const char character : characters)
        output_ += glyphs_[static_cast<unsigned char>(character)];
    cursor_.column = 1;
}

void LineRenderer::follow(platform::CellPosition position)
{
    // Several line breaks in one go leave every row passed.
    if (position.column == 1) {
        for (int row = cursor_.row; row < position.row; ++row)
            appendRow(row);
    }
    cursor_ = position;
}

void LineRenderer::appendRow(int row)
{
    std::string_view characters = grid_.rowCharacters(row);
    const std::size_t end = characters.find_last_not_of(std::string_view(" \0", 2));
    characters = end == std::string_view::npos ? std::string_view() : characters.substr(0, end + 1);
    for (const char character : characters)
        output_ += glyphs_[static_cast<unsigned char>(character)];
    output_ += lineEnd_;
}

}  // namespace kolla::screen
