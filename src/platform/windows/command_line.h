#pragma once

#include <expected>
#include <string>
#include <vector>

namespace kolla::platform {

// The words of a Windows command line after the program's name, split as
// CommandLineToArgvW splits them, each as code page 437 bytes. An argument
// holding a character that code page 437 lacks cannot be a name under the
// DOS rules: it comes back as the error, spelt with a question mark for
// each such character.
std::expected<std::vector<std::string>, std::string> argumentsOf(const wchar_t* commandLine);

// The same for this process's command line.
std::expected<std::vector<std::string>, std::string> commandLineArguments();

}  // namespace kolla::platform
