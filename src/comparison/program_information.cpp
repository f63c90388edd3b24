/*
 * Builds the texts that answer a request for help or for the version, and the phrase that points a
 * user to advice on converting files. The help is put together from constant parts, three of them
 * chosen by audience, while the version text is the same for everyone. Both come back as complete
 * strings, and nothing here writes to a stream. The wording repeats rules and error numbers that
 * are kept elsewhere in the program, so a change there has to be carried over by hand.
 */
#include "comparison/program_information.h"

#ifndef KOLLA_VERSION
#error "KOLLA_VERSION is set by the build from the project's version"
#endif

namespace kolla {

using platform::Audience;

namespace {

// The help text in four parts, the second one alike for every audience;
// kept to 76 columns, so that it reads well on any terminal or console.
constexpr std::string_view linuxUsage = R"(Usage: kolla FILE1 FILE2
   or: kolla --help | --version
)";

constexpr std::string_view windowsUsage = R"(Usage: kolla FILE1 FILE2
   or: kolla --help | --version | /?
)";

// The line break right after the opening parenthesis belongs to the text: it makes the blank line
// that sets this part off from the usage. The later parts begin the same way, so they can be
// appended without separators.
constexpr std::string_view description = R"(
Compares two text files line by line, by position: line 1 with line 1,
line 2 with line 2, for as many lines as FILE1 has. Every pair of lines
that differ is shown on the screen with its line number and the
upper-cased file name. Lines end at CR or CR LF; a lone LF is part of a
line, and the byte 1Ah ends the data.
)";

// Each system's users have their own word for a directory.
constexpr std::string_view linuxReport = R"(
The same pairs are written into the report file AUSGABE.TXT in the current
directory, which is emptied (or created) at every run once both files
could be opened; an existing file of that name in any letter case is used.
)";

constexpr std::string_view windowsReport = R"(
The same pairs are written into the report file AUSGABE.TXT in the current
folder, which is emptied (or created) at every run once both files could
be opened; an existing file of that name in any letter case is used.
)";

constexpr std::string_view linuxExitStatus = R"(
Exit status: 0 when the comparison ran to its end, whether or not lines
differed (test -s AUSGABE.TXT tells which); otherwise the number of the
error that ended the run, such as 5 for a single name, 53 for a file not
found, 75 for access denied, 61 for a full disk; one line on standard
error tells the reason.

Full documentation: man kolla
)";

// The percent signs reach the user as written, because the parts are only appended and never used
// as a format.
constexpr std::string_view windowsExitStatus = R"(
Exit code: 0 when the comparison ran to its end, whether or not lines
differed (an empty AUSGABE.TXT means that none did); otherwise the number
of the error that ended the run, such as 5 for a single name, 53 for a
file not found, 75 for access denied, 61 for a full disk; one line on
standard error tells the reason. In cmd it is %ERRORLEVEL%, and a batch
file compares it with 0, "if not %ERRORLEVEL%==0", as Ctrl+C gives a
negative code; in PowerShell it is $LASTEXITCODE.

Full documentation: README.txt beside kolla.exe
)";

std::string versionLine()
{
    // The three pieces join at compile time, so KOLLA_VERSION must be a quoted literal: "1.2"
    // would give "kolla 1.2" and a line feed.
    return "kolla " KOLLA_VERSION "\n";
}

std::string helpText(Audience audience)
{
    // Every audience other than windowsUsers gets the Linux wording.
    const bool windows = audience == Audience::windowsUsers;
    std::string text{windows ? windowsUsage : linuxUsage};
    text.append(description)
        .append(windows ? windowsReport : linuxReport)
        .append(windows ? windowsExitStatus : linuxExitStatus);
    return text;
}

// As GNU programs give theirs: the name and version, the copyright and the
// licence.
std::string versionText()
{
    return versionLine() +
        "Copyright (C) 2026 the kolla authors\n"
        "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace

// Only version is tested for, so any other Information value yields the help.
std::string informationText(Information information, Audience audience)
{
    return information == Information::version ? versionText() : helpText(audience);
}

// The view refers to a string literal and so stays valid for the whole run. The phrase has no full
// stop or line feed, as explained() appends it to the end of an error's cause.
std::string_view conversionHelp(Audience audience)
{
    return audience == Audience::windowsUsers ? "README.txt shows how to convert"
                                              : "YOUR OWN FILES in kolla(1) shows how to convert";
}

}  // namespace kolla
