#include "app/program.h"

#include <optional>
#include <string>
#include <vector>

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

// A file whose lines end at LF alone is one long line by the DOS rules: the
// run compared it all the same, and the user learns why its pairs look so.
std::string lineFeedNotice(const std::string& quotedName)
{
    std::string line = "kolla: " + quotedName +
        ": lines end at CR or CR LF; this file has LF line ends only, so each LF is part of a line; ";
    line.append(conversionHelp()).append("\n");
    return line;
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
        StandardErrorLines(host.streams, true).writeError(failure);
        return resultOf(failure);
    }

    ProgramResult result;
    bool cursorAtLineStart = true;
    std::vector<std::string> lineFeedsOnly;
    {
        Program program(host, arguments);
        result = program.control.startUp([&program] { program.comparison.run(); });
        cursorAtLineStart = program.console.atLineStart();
        // Only a run that ended as planned points it out.
        if (!result.error && !result.endedByBreak)
            lineFeedsOnly = program.files.inputsWithLineFeedsOnly();
    }
    // The screen has been given back: the line goes below what the run drew.
    StandardErrorLines lines(host.streams, cursorAtLineStart);
    if (result.error)
        lines.writeError(*result.error);
    for (const std::string& name : lineFeedsOnly)
        lines.write(lineFeedNotice(lines.quoted(name)));
    return result;
}

}  // namespace kolla
