#include "comparison/standard_error_lines.h"

#include <utility>

#include "comparison/command_line.h"
#include "comparison/program_information.h"
#include "errors/error_reasons.h"

namespace kolla {

using platform::Audience;

namespace {

// A line too long for the DOS rules most often comes from a file whose
// lines end at LF alone: the line says so, and where to learn more.
RunTimeError explained(RunTimeError error, Audience audience)
{
    if (error.code == errors::stringTooLong && error.subject && error.cause.empty()) {
        error.cause = "a line longer than 32,750 bytes: lines end at CR or CR LF, a lone LF is part of a line; ";
        error.cause.append(conversionHelp(audience));
    }
    return error;
}

// A name shown as it is, quoted as a shell takes it back as one word.
std::string singleQuoted(std::string_view name)
{
    std::string quoted = "'";
    for (const char byte : name) {
        if (byte == '\'')
            quoted.append("'\\''");
        else
            quoted += byte;
    }
    quoted += '\'';
    return quoted;
}

void addToCause(RunTimeError& error, std::string_view addition)
{
    if (error.cause.empty())
        error.cause = reasonOf(error.code);
    error.cause.append(addition);
}

std::string_view helpCommand(Audience audience)
{
    return audience == Audience::windowsUsers ? "kolla /?" : "kolla --help";
}

}  // namespace

void StandardErrorLines::write(std::string_view line)
{
    if (!atLineStart_ && streams_.errorShowsOnScreen())
        streams_.writeError("\n");
    streams_.writeError(line);
    atLineStart_ = true;
}

void StandardErrorLines::writeError(RunTimeError error, const CommandLineNotes& notes)
{
    error = explained(std::move(error), audience_);
    bool helpPointer = notes.helpWordWithoutNames && !error.subject;
    if (error.subject) {
        const std::string name = *error.subject;
        error.subject = quoted(name);
        if (notes.joinedName && name == *notes.joinedName) {
            // The blanks inside would make it look like several names.
            if (*error.subject == name)
                error.subject = singleQuoted(name);
            addToCause(error, "; the words after the first name were joined into one name");
        }
        helpPointer = resemblesHelpRequest(name);
    }
    if (helpPointer)
        addToCause(error, std::string{"; for help: "}.append(helpCommand(audience_)));
    write(errorLine(error));
}

}  // namespace kolla
