#include "app/program.h"

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/screen_first_files.h"
#include "comparison/comparison_run.h"
#include "comparison/program_information.h"
#include "comparison/standard_error_lines.h"
#include "errors/error_reasons.h"
#include "files/file_table.h"
#include "output/console.h"
#include "platform/standard_streams.h"

namespace kolla {

using platform::Audience;

namespace {

// The components own their parts of the state for the whole process; the
// console and program control refer to each other, so they live side by side.
struct Program {
    Program(const platform::Host& host, const Comparison& asked)
        : hostFiles(host.files, console), files(hostFiles, host.codeSet), console(host.display, host.clock, control),
          control(host.breakHooks, console, files), comparison(control, console, files, asked, host.codeSet)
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
std::string lineFeedNotice(const std::string& quotedName, Audience audience)
{
    std::string line = "kolla: " + quotedName +
        ": lines end at CR or CR LF; this file has LF line ends only, so each LF is part of a line; ";
    line.append(conversionHelp(audience)).append("\n");
    return line;
}

// The answer to a request for information, on standard output.
ProgramResult answer(const platform::Host& host, Information information)
{
    if (host.streams.writeOutput(informationText(information, host.audience)))
        return {};
    // No screen is drawn for it, so the reason goes out whatever
    // standard error is; it names no file, so nothing in it is quoted.
    const RunTimeError failure{errors::deviceIoError, 0, "standard output", {}};
    StandardErrorLines(host.streams, true, host.audience).write(errorLine(failure));
    return resultOf(failure);
}

CommandLineNotes notesOn(const Arguments& arguments, const Comparison& asked)
{
    CommandLineNotes notes;
    if (const TwoNames* names = std::get_if<TwoNames>(&asked); names && names->secondJoined)
        notes.joinedName = names->second;
    notes.helpWordWithoutNames =
        std::holds_alternative<NamesMissing>(asked) && std::ranges::any_of(arguments.words, resemblesHelpRequest);
    return notes;
}

ProgramResult refuse(const platform::Host& host, const NameRefused& refusal)
{
    StandardErrorLines(host.streams, true, host.audience).writeError(refusal.error);
    return resultOf(refusal.error);
}

}  // namespace

ProgramResult runProgram(const platform::Host& host, const Arguments& arguments)
{
    const Request request = readCommandLine(arguments, host.audience);
    if (const Information* information = std::get_if<Information>(&request))
        return answer(host, *information);
    if (const NameRefused* refusal = std::get_if<NameRefused>(&request))
        return refuse(host, *refusal);
    const Comparison& asked = std::get<Comparison>(request);

    ProgramResult result;
    bool cursorAtLineStart = true;
    std::vector<std::string> lineFeedsOnly;
    {
        Program program(host, asked);
        result = program.control.startUp([&program] { program.comparison.run(); });
        cursorAtLineStart = program.console.atLineStart();
        // Only a run that ended as planned points it out.
        if (!result.error && !result.endedByBreak)
            lineFeedsOnly = program.files.inputsWithLineFeedsOnly();
    }
    // The screen has been given back: the line goes below what the run drew.
    StandardErrorLines lines(host.streams, cursorAtLineStart, host.audience);
    if (result.error)
        lines.writeError(*result.error, notesOn(arguments, asked));
    for (const std::string& name : lineFeedsOnly)
        lines.write(lineFeedNotice(lines.quoted(name), host.audience));
    return result;
}

ProgramResult runProgram(const platform::Host& host, std::span<const std::string> words)
{
    return runProgram(host, Arguments{words, std::nullopt});
}

}  // namespace kolla
