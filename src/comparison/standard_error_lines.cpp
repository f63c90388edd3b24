#include "comparison/standard_error_lines.h"

#include <utility>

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

}  // namespace

void StandardErrorLines::write(std::string_view line)
{
    if (!atLineStart_ && streams_.errorShowsOnScreen())
        streams_.writeError("\n");
    streams_.writeError(line);
    atLineStart_ = true;
}

void StandardErrorLines::writeError(RunTimeError error)
{
    error = explained(std::move(error), audience_);
    if (error.subject)
        error.subject = quoted(*error.subject);
    write(errorLine(error));
}

}  // namespace kolla
