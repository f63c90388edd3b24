// Code page 437 bytes to and from the wide text of the Windows calls.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/windows/code_set_windows.h"

namespace kolla::platform {
namespace {

TEST(CodePageText, EveryByteComesBackAndOthersAreRefused)
{
    // The counter is wider than a byte, so it can reach 256 and end the loop.
    for (unsigned value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        EXPECT_EQ(codePage437FromWide(wideFromCodePage437(byte)), byte) << value;
    }
    EXPECT_EQ(wideFromCodePage437("K\x84se \xE1"), L"K\u00E4se \u00DF");
    // The pictures shown for 01h and 7Fh are taken back as those control bytes.
    EXPECT_EQ(codePage437FromWide(L"\u263A\u2302"), "\x01\x7F");
    // One character outside the code page refuses the whole text, even though the rest could be
    // spelled.
    EXPECT_EQ(codePage437FromWide(L"neu\u20AC.txt"), std::nullopt);
    EXPECT_EQ(codePage437FromWide(L"\u65E5"), std::nullopt);
    // On the screen 00h is a blank.
    EXPECT_EQ(screenGlyph(0x00), L' ');
    EXPECT_EQ(screenGlyph(0x07), L'\u2022');
    EXPECT_EQ(screenGlyph(0x1A), L'\u2192');
    EXPECT_EQ(screenGlyph(0x84), L'\u00E4');
}

}  // namespace
}  // namespace kolla::platform
