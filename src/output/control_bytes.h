#pragma once

#include <cstdint>

namespace kolla {

// The bytes that act on the screen instead of showing as their glyphs; every
// other byte, those below 20h included, shows as its glyph.
enum class ControlByte : unsigned char {
    beep = 0x07,
    tab = 0x09,
    lineFeed = 0x0A,
    // To the top left cell.
    home = 0x0B,
    clearScreen = 0x0C,
    // Starts the next row, as a line feed does.
    carriageReturn = 0x0D,
    cursorRight = 0x1C,
    cursorLeft = 0x1D,
    cursorUp = 0x1E,
    cursorDown = 0x1F,
};

namespace control_bytes_detail {

constexpr std::uint32_t bit(ControlByte byte)
{
    return std::uint32_t{1} << static_cast<unsigned char>(byte);
}

// Every control byte is below 20h: one bit each in a word.
constexpr std::uint32_t set = bit(ControlByte::beep) | bit(ControlByte::tab) | bit(ControlByte::lineFeed) |
    bit(ControlByte::home) | bit(ControlByte::clearScreen) | bit(ControlByte::carriageReturn) |
    bit(ControlByte::cursorRight) | bit(ControlByte::cursorLeft) | bit(ControlByte::cursorUp) |
    bit(ControlByte::cursorDown);

}  // namespace control_bytes_detail

constexpr bool isControlByte(char character)
{
    const auto byte = static_cast<unsigned char>(character);
    return byte < 32 && ((control_bytes_detail::set >> byte) & 1U) != 0;
}

}  // namespace kolla
