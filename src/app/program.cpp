#include "app/program.h"

#include <optional>
#include <string>

#include "app/program_information.h"
#include "app/screen_first_files.h"
#include "app/standard_error_lines.h"
#include "comparison/comparison_run.h"
#include "files/file_table.h"
#include "output/console.h"
#include "platform/standard_streams.h"

namespace kolla {

namespace {

// The components own their parts of the state for the whole process; the
// console and program control refer to each other, so they live side by side.
struct Program {
    Program(const platform::Host& host, std::span<const std::string> arguments)
        : hostFiles(host.files, console), files(hostFiles, host.codeSet), console(host.display, host.clock, control),
          control(host.breakHooks, console, files), comparison(control, console, files, arguments, host.codeSet)
    {
    }

    ScreenFirstFiles hostFiles;
    FileTable files;
    Console console;
    ProgramControl control;
    ComparisonRun comparison;
};

}  // namespace

ProgramResult runProgram(const platform::Host& host, std::span<const std::string> arguments)
{
    if (const std::optional<std::string> information = informationAsked(arguments)) {
        if (host.streams.writeOutput(*information))
            return {};
        // No screen is drawn for it, so the reason goes out whatever
        // standard error is.
        const RunTimeError failure{errors::deviceIoError, 0, "standard output", {}};
        StandardErrorLines(host.streams, true).writeError(failure);
        return resultOf(failure);
    }

    ProgramResult result;
    bool cursorAtLineStart = true;
    {
        Program program(host, arguments);
        result = program.control.startUp([&program] { program.comparison.run(); });
        cursorAtLineStart = program.console.atLineStart();
    }
    // The screen has been given back: the line goes below what the run drew.
    StandardErrorLines lines(host.streams, cursorAtLineStart);
    if (result.error)
        lines.writeError(*result.error);
    return result;
}

}  // namespace kolla
