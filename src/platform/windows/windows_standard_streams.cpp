/*
 * Sends code page 437 text to the process's standard handles. Both writers share one helper, which
 * looks up the handle on each call, then gives a console UTF-16 and a file or pipe the unchanged
 * bytes. Output reports whether the whole text went out; error output drops that result.
 */
#include "platform/windows/windows_standard_streams.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

#include <windows.h>

#include "platform/windows/code_page_text.h"
#include "platform/windows/display_windows.h"

namespace kolla::platform {

namespace {

// 2147483648, which fits a DWORD, so the casts below lose nothing; longer text takes more rounds.
constexpr std::size_t largestWrite = std::numeric_limits<DWORD>::max() / 2 + 1;

bool isConsole(HANDLE handle)
{
    // The mode is not used: the call succeeds only on a console handle.
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

bool writeAll(DWORD standardHandle, std::string_view text)
{
    if (text.empty())
        return true;
    const HANDLE handle = ::GetStdHandle(standardHandle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    if (isConsole(handle)) {
        const std::wstring converted = wideFromCodePage437(text);
        std::wstring_view wide = converted;
        while (!wide.empty()) {
            DWORD written = 0;
            const auto wanted = static_cast<DWORD>(std::min(wide.size(), largestWrite));
            // A success that wrote nothing counts as failure, or the loop would never end.
            if (::WriteConsoleW(handle, wide.data(), wanted, &written, nullptr) == 0 || written == 0)
                return false;
            wide.remove_prefix(written);
        }
        return true;
    }
    // Never the C runtime's text mode: a line feed stays one byte.
    while (!text.empty()) {
        DWORD written = 0;
        const auto wanted = static_cast<DWORD>(std::min(text.size(), largestWrite));
        if (::WriteFile(handle, text.data(), wanted, &written, nullptr) == 0 || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool WindowsStandardStreams::writeOutput(std::string_view text)
{
    return writeAll(STD_OUTPUT_HANDLE, text);
}

void WindowsStandardStreams::writeError(std::string_view text)
{
    static_cast<void>(writeAll(STD_ERROR_HANDLE, text));
}

bool WindowsStandardStreams::errorShowsOnScreen()
{
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    // A redirected standard error gives false, whatever the display shows.
    return error != nullptr && error != INVALID_HANDLE_VALUE && isConsole(error) && display_.visible();
}

}  // namespace kolla::platform
