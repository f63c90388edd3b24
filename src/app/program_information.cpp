/*
 * Holds the help and version texts and decides whether a command line asks for one of them. A lone
 * word is looked up in a table that pairs it with a function building its text. The conversion
 * hint stands apart from that lookup and depends on the audience alone.
 */
#include "app/program_information.h"

#ifndef KOLLA_VERSION
#error "KOLLA_VERSION is set by the build from the project's version"
#endif

namespace kolla {

namespace {

// Kept to 76 columns, so that it reads well on any terminal.
constexpr std::string_view helpText = R"(Usage: kolla FILE1 FILE2
   or: kolla --help | --version

Compares two text files line by line, by position: line 1 with line 1,
line 2 with line 2, for as many lines as FILE1 has. Every pair of lines
that differ is shown on the terminal with its line number and the
upper-cased file name. Lines end at CR or CR LF; a lone LF is part of a
line, and the byte 1Ah ends the data.

The same pairs are written into the report file AUSGABE.TXT in the current
directory, which is emptied (or created) at every run once both files
could be opened; an existing file of that name in any letter case is used.

Exit status: 0 when the comparison ran to its end, whether or not lines
differed (test -s AUSGABE.TXT tells which); otherwise the number of the
error that ended the run, such as 5 for a single name, 53 for a file not
found, 75 for access denied, 61 for a full disk; one line on standard
error tells the reason.

Full documentation: man kolla
)";

}  // namespace

std::string versionLine()
{
    // Adjacent literals are joined at compile time, so KOLLA_VERSION must be defined as a quoted
    // string, not a bare number.
    return "kolla " KOLLA_VERSION "\n";
}

std::optional<std::string> informationAsked(std::span<const std::string> arguments, Audience /*audience*/)
{
    struct Request {
        std::string_view word;
        std::string (*text)();
    };
    // Functions instead of finished strings: a text is built only once its word has matched.
    static constexpr Request requests[] = {
        {"--help", [] { return std::string{helpText}; }},
        {"--version", versionLine},
    };
    // This test also keeps front() below valid, since an empty list has no first element. "--help
    // x" is two words and yields nothing.
    if (arguments.size() != 1)
        return std::nullopt;
    for (const Request& request : requests) {
        if (arguments.front() == request.word)
            return request.text();
    }
    return std::nullopt;
}

std::string_view conversionHelp(Audience audience)
{
    // Neither phrase ends in a period or line feed; the caller finishes the line.
    return audience == Audience::windowsUsers ? "README.txt shows how to convert"
                                              : "YOUR OWN FILES in kolla(1) shows how to convert";
}

}  // namespace kolla
