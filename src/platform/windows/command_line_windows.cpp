/*
 * Splits a command line and converts each word after the program's name to code page 437,
 * respelling a word that does not convert so that it keeps its place in the list.
 */
#include "platform/windows/command_line_windows.h"

#include <memory>
#include <optional>

#include <windows.h>

#include <shellapi.h>

#include "platform/windows/code_set_windows.h"

namespace kolla::platform {

namespace {

std::string spellingOf(std::wstring_view word)
{
    std::string spelling;
    // Converting each unit alone confines a failure to that unit.
    for (const wchar_t character : word)
        spelling += codePage437FromWide(std::wstring_view{&character, 1}).value_or("?");
    return spelling;
}

}  // namespace

CommandLineWords argumentsOf(const wchar_t* commandLine)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> words{::CommandLineToArgvW(commandLine, &count),
        &::LocalFree};
    CommandLineWords arguments;
    if (!words)
        return arguments;
    for (int index = 1; index < count; ++index) {
        const std::wstring_view word = words.get()[index];
        std::optional<std::string> bytes = codePage437FromWide(word);
        // The size before the word is added is its index: for prog, a and a euro sign it is 1, and
        // the last word is stored as a question mark. Later failures leave the index unchanged.
        if (!bytes && !arguments.unspellable)
            arguments.unspellable = arguments.words.size();
        arguments.words.push_back(bytes ? *std::move(bytes) : spellingOf(word));
    }
    return arguments;
}

CommandLineWords commandLineArguments()
{
    return argumentsOf(::GetCommandLineW());
}

}  // namespace kolla::platform
