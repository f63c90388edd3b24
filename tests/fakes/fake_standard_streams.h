#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/standard_streams.h"

namespace kolla::testing {

// Standard output and standard error kept as strings. Standard error shows
// on the screen unless a test redirects it; its reader takes the bytes as
// UTF-8, as a terminal in a UTF-8 locale does, or by another set that a test
// chooses.
class FakeStandardStreams final : public platform::StandardStreams {
public:
    enum class ReaderSet {
        utf8,
        // Each byte a character, 80h to 9Fh the C1 controls.
        latin1,
        // A set such as Big5 or Shift_JIS: a byte from 81h on and the next
        // one make a character, which may end in any byte from 21h on but
        // 7Fh and FFh, a quote and a backslash too; a terminal acts on the
        // bytes 80h to 9Fh in it.
        doubleByte,
    };

    bool writeOutput(std::string_view text) override
    {
        if (outputFails)
            return false;
        output += text;
        return true;
    }
    void writeError(std::string_view text) override { error += text; }
    bool errorShowsOnScreen() override { return errorOnScreen; }
    platform::ErrorCharacter errorCharacterAt(std::string_view text) override
    {
        const auto lead = static_cast<unsigned char>(text.front());
        if (lead < 0x80)
            return {1, lead < 0x20 || lead == 0x7f};
        if (readerSet == ReaderSet::latin1)
            return {1, lead < 0xa0};
        if (readerSet == ReaderSet::doubleByte) {
            if (lead == 0x80 || lead == 0xff || text.size() < 2)
                return {};
            const auto trail = static_cast<unsigned char>(text[1]);
            if (trail < 0x21 || trail == 0x7f || trail == 0xff)
                return {};
            return {2, lead < 0xa0 || (trail >= 0x80 && trail < 0xa0)};
        }
        const std::size_t length = lead >= 0xc2 && lead < 0xe0 ? 2
            : lead >= 0xe0 && lead < 0xf0                      ? 3
            : lead >= 0xf0 && lead < 0xf5                      ? 4
                                                               : 0;
        if (length == 0 || text.size() < length)
            return {};
        char32_t value = lead & (0x7f >> length);
        for (std::size_t index = 1; index < length; ++index) {
            const auto next = static_cast<unsigned char>(text[index]);
            if ((next & 0xc0) != 0x80)
                return {};
            value = value << 6 | (next & 0x3f);
        }
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value < 0xe000))
            return {};
        return {length, value < 0xa0};
    }

    std::string output;
    std::string error;
    bool errorOnScreen = true;
    bool outputFails = false;
    ReaderSet readerSet = ReaderSet::utf8;
};

}  // namespace kolla::testing
