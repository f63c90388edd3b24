#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kolla::platform {

// The words of a Windows command line after the program's name, split as
// CommandLineToArgvW splits them, each as code page 437 bytes.
struct CommandLineWords {
    std::vector<std::string> words;
    // The first word holding a character that code page 437 lacks, which
    // cannot be a name under the DOS rules; it is spelt with a question
    // mark for each such character.
    std::optional<std::size_t> unspellable;
};

CommandLineWords argumentsOf(const wchar_t* commandLine);

// The same for this process's command line.
CommandLineWords commandLineArguments();

}  // namespace kolla::platform
