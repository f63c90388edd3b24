// Runs a program on this process's console and then writes the console's
// cells into a file, for tests that compare what a run leaves on the console
// with what it leaves on a terminal.
//
// Usage: console_cells [--error-on-console] OUTPUT COLUMNS ROWS PROGRAM [ARGUMENT...]
//
// The screen buffer and its window are set to COLUMNS x ROWS and cleared,
// with the cursor at the top left, before PROGRAM starts on the same
// console. OUTPUT then receives, in UTF-8, one line for each row of the
// buffer (every cell, trailing blanks included), then "cursor X Y visible"
// (0-based; "hidden" when it is) and "exit CODE"; the program's standard
// error goes to OUTPUT.err, or with --error-on-console to the console. The
// exit status is 0 once the cells are written, 2 when the console cannot be
// had or read.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int fail(const char* what)
{
    std::fprintf(stderr, "console_cells: %s failed (error %lu)\n", what, GetLastError());
    return 2;
}

std::string utf8(const std::wstring& text)
{
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// The command line CreateProcessW takes: each argument quoted, as the
// runtime's splitting gives it back for names without quotes of their own.
std::wstring commandLine(int count, wchar_t** arguments)
{
    std::wstring line;
    for (int index = 0; index < count; ++index) {
        if (index > 0) {
            line += L' ';
        }
        line += L'"';
        line += arguments[index];
        line += L'"';
    }
    return line;
}

bool prepareScreen(HANDLE console, SHORT columns, SHORT rows)
{
    // The window is shrunk first: a buffer may not be smaller than its window.
    SMALL_RECT window{0, 0, 0, 0};
    SetConsoleWindowInfo(console, TRUE, &window);
    if (!SetConsoleScreenBufferSize(console, COORD{columns, rows})) {
        return false;
    }
    window = SMALL_RECT{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    if (!SetConsoleWindowInfo(console, TRUE, &window)) {
        return false;
    }
    DWORD written = 0;
    const DWORD cells = static_cast<DWORD>(columns) * static_cast<DWORD>(rows);
    FillConsoleOutputCharacterW(console, L' ', cells, COORD{0, 0}, &written);
    FillConsoleOutputAttribute(console, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE, cells, COORD{0, 0},
        &written);
    return SetConsoleCursorPosition(console, COORD{0, 0}) != 0;
}

}  // namespace

int wmain(int count, wchar_t** arguments)
{
    const bool errorOnConsole = count > 1 && std::wstring(arguments[1]) == L"--error-on-console";
    if (errorOnConsole) {
        --count;
        ++arguments;
    }
    if (count < 5) {
        std::fprintf(stderr, "usage: console_cells [--error-on-console] OUTPUT COLUMNS ROWS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const std::wstring output = arguments[1];
    const auto columns = static_cast<SHORT>(std::wcstol(arguments[2], nullptr, 10));
    const auto rows = static_cast<SHORT>(std::wcstol(arguments[3], nullptr, 10));
    if (GetConsoleWindow() == nullptr && !AllocConsole() && !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return fail("AllocConsole");
    }
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        return fail("opening CONOUT$");
    }
    if (!prepareScreen(console, columns, rows)) {
        return fail("setting the screen size");
    }

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::wstring errorName = output + L".err";
    HANDLE errors = CreateFileW(errorName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (errors == INVALID_HANDLE_VALUE) {
        return fail("creating the standard error file");
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = console;
    startup.hStdError = errorOnConsole ? console : errors;
    SetHandleInformation(console, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    std::wstring line = commandLine(count - 4, arguments + 4);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return fail("CreateProcessW");
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(errors);

    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!GetConsoleScreenBufferInfo(console, &screen)) {
        return fail("GetConsoleScreenBufferInfo");
    }
    const COORD size = screen.dwSize;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(size.X) * static_cast<std::size_t>(size.Y));
    SMALL_RECT region{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    if (!ReadConsoleOutputW(console, cells.data(), size, COORD{0, 0}, &region)) {
        return fail("ReadConsoleOutputW");
    }
    std::string text;
    for (SHORT row = 0; row < size.Y; ++row) {
        std::wstring characters;
        for (SHORT column = 0; column < size.X; ++column) {
            characters += cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(size.X) +
                static_cast<std::size_t>(column)]
                              .Char.UnicodeChar;
        }
        text += utf8(characters) + "\n";
    }
    CONSOLE_CURSOR_INFO cursor{};
    if (!GetConsoleCursorInfo(console, &cursor)) {
        return fail("GetConsoleCursorInfo");
    }
    text += "cursor " + std::to_string(screen.dwCursorPosition.X) + " " + std::to_string(screen.dwCursorPosition.Y) +
        (cursor.bVisible ? " visible" : " hidden") + "\nexit " + std::to_string(exitCode) + "\n";
    FILE* file = _wfopen(output.c_str(), L"wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        return fail("writing the cells");
    }
    return 0;
}
