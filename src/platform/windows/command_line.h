#pragma once

#include <expected>
#include <string>
#include <vector>

namespace kolla::platform {

// The words of a Windows command line after the program's name, split as
// CommandLineToArgvW splits them, each as code page 437 bytes. An argument
// holding a character that code page 437 lacks cannot be a name under the
// DOS rules: it comes back as the error, as typed.
std::expected<std::vector<std::string>, std::wstring> argumentsOf(const wchar_t* commandLine);

// The same for this process's command line.
std::expected<std::vector<std::string>, std::wstring> commandLineArguments();

// Writes a line to standard error: to a console as UTF-16 text, elsewhere
// as UTF-8 bytes.
void writeErrorLine(const std::wstring& line);

}  // namespace kolla::platform
