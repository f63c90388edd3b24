#include "app/program.h"

#include <optional>
#include <string>

#include "app/program_information.h"
#include "app/screen_first_files.h"
#include "app/standard_error_lines.h"
#include "comparison/comparison_run.h"
#include "errors/error_reasons.h"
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

// A line too long for the DOS rules most often comes from a file whose
// lines end at LF alone: the line says so, and where to learn more.
RunTimeError explained(RunTimeError error)
{
    if (error.code == errors::stringTooLong && !error.subject.empty() && error.cause.empty()) {
        error.cause = "a line longer than 32,750 bytes: lines end at CR or CR LF, a lone LF is part of a line; ";
        error.cause.append(conversionHelp());
    }
    return error;
}

}  // namespace

ProgramResult runProgram(const platform::Host& host, std::span<const std::string> arguments)
{
    if (const std::optional<std::string> information = informationAsked(arguments)) {
        if (host.streams.writeOutput(*information))
            return {};
        // No screen is drawn for it, so the reason goes out whatever
        // standard error is.
        const RunTimeError failure{errors::deviceIoError, 0, "standard output", {}};
        host.streams.writeError(errorLine(failure));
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
        lines.write(errorLine(explained(*result.error)));
    return result;
}

}  // namespace kolla
