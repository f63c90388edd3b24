/*
 * Turns a command line into code page 437 arguments and writes error lines to standard error. The
 * conversion stops at the first word that code page 437 cannot spell and returns that word, still
 * in UTF-16, as the error instead of the list.
 */
#include "platform/windows/command_line.h"

#include <memory>
#include <optional>

#include <windows.h>

#include <shellapi.h>

#include "platform/windows/code_page_text.h"

namespace kolla::platform {

std::expected<std::vector<std::string>, std::wstring> argumentsOf(const wchar_t* commandLine)
{
    int count = 0;
    // The words lie in one block that LocalFree releases when this function returns, so whatever
    // is handed back must be a copy.
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> words{::CommandLineToArgvW(commandLine, &count),
        &::LocalFree};
    std::vector<std::string> arguments;
    if (!words)
        return arguments;
    for (int index = 1; index < count; ++index) {
        const std::wstring_view word = words.get()[index];
        std::optional<std::string> bytes = codePage437FromWide(word);
        if (!bytes)
            return std::unexpected(std::wstring{word});
        arguments.push_back(*std::move(bytes));
    }
    return arguments;
}

std::expected<std::vector<std::string>, std::wstring> commandLineArguments()
{
    return argumentsOf(::GetCommandLineW());
}

void writeErrorLine(const std::wstring& line)
{
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds only on a console handle, which takes UTF-16 directly; a file or
    // pipe gets UTF-8 bytes instead.
    if (::GetConsoleMode(error, &mode) != 0) {
        const std::wstring text = line + L"\r\n";
        ::WriteConsoleW(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    // This call only measures. For an empty line it returns 0, so the newline alone is written.
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), size, nullptr, nullptr);
    bytes += '\n';
    ::WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace kolla::platform
