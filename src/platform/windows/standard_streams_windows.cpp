#include "platform/windows/standard_streams_windows.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include <windows.h>

#include "platform/windows/code_set_windows.h"
#include "platform/windows/display_windows.h"

namespace kolla::platform {

namespace {

constexpr std::size_t largestWrite = std::numeric_limits<DWORD>::max() / 2 + 1;

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// Writes the whole text by as many calls of write as it takes.
template <class Char, class Write>
bool writeInParts(std::basic_string_view<Char> text, Write write)
{
    while (!text.empty()) {
        DWORD written = 0;
        const auto wanted = static_cast<DWORD>(std::min(text.size(), largestWrite));
        if (!write(text.data(), wanted, &written) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

// Every line feed preceded by a carriage return.
std::string withCarriageReturns(std::string_view text)
{
    std::string lines;
    lines.reserve(text.size() + text.size() / 32);
    for (const char byte : text) {
        if (byte == '\n')
            lines += '\r';
        lines += byte;
    }
    return lines;
}

}  // namespace

bool WindowsStandardStreams::writeAll(StandardStream stream, std::string_view text)
{
    if (text.empty())
        return true;
    const HANDLE handle = ::GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    if (isConsole(handle)) {
        const std::wstring wide = wideFromCodePage437(text);
        return writeInParts(std::wstring_view{wide}, [handle](const wchar_t* part, DWORD size, DWORD* written) {
            return ::WriteConsoleW(handle, part, size, written, nullptr) != 0;
        });
    }
    const auto writeFile = [handle](const char* part, DWORD size, DWORD* written) {
        return ::WriteFile(handle, part, size, written, nullptr) != 0;
    };
    // Standard output carries the help and version texts, which a file or
    // pipe gets with the CR LF line ends of Windows texts. Standard error
    // keeps the line feed as the one byte that it is on every host, so that
    // scripts read the same line from both builds.
    if (stream == StandardStream::output)
        return writeInParts(std::string_view{withCarriageReturns(text)}, writeFile);
    return writeInParts(text, writeFile);
}

bool WindowsStandardStreams::errorShowsOnScreen()
{
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    return error != nullptr && error != INVALID_HANDLE_VALUE && isConsole(error) && display_.visible();
}

ErrorCharacter WindowsStandardStreams::errorCharacterAt(std::string_view text)
{
    const auto byte = static_cast<unsigned char>(text.front());
    return {1, byte < 0x20 || byte == 0x7f};
}

}  // namespace kolla::platform
