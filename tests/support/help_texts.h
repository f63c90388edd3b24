/*
 * Holds the complete help output of the Linux and the Windows program as compile-time string
 * views, for tests to compare against byte by byte. Both open with the same usage line and
 * comparison paragraph and name the same error numbers; they part in the options listed, in the
 * wording for the report's folder, in how a caller reads the exit code and in where the
 * documentation is. A change to the shared wording therefore has to be made in both, with the line
 * breaks set anew for each.
 */
#pragma once

#include <string_view>

namespace kolla::testing {

// The help texts whole, as each system's users read them: a change to
// either is made here and nowhere else in the tests.
inline constexpr std::string_view linuxHelp = R"(Usage: kolla FILE1 FILE2
   or: kolla --help | --version

Compares two text files line by line, by position: line 1 with line 1,
line 2 with line 2, for as many lines as FILE1 has. Every pair of lines
that differ is shown on the screen with its line number and the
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

// The raw literal begins right after its opening parenthesis and ends after the last line's
// newline, so the text has no empty first line and does end in a line feed. Quotes and percent
// signs inside stand for themselves; only a closing parenthesis directly followed by a double
// quote would end it early.
inline constexpr std::string_view windowsHelp = R"(Usage: kolla FILE1 FILE2
   or: kolla --help | --version | /?

Compares two text files line by line, by position: line 1 with line 1,
line 2 with line 2, for as many lines as FILE1 has. Every pair of lines
that differ is shown on the screen with its line number and the
upper-cased file name. Lines end at CR or CR LF; a lone LF is part of a
line, and the byte 1Ah ends the data.

The same pairs are written into the report file AUSGABE.TXT in the current
folder, which is emptied (or created) at every run once both files could
be opened; an existing file of that name in any letter case is used.

Exit code: 0 when the comparison ran to its end, whether or not lines
differed (an empty AUSGABE.TXT means that none did); otherwise the number
of the error that ended the run, such as 5 for a single name, 53 for a
file not found, 75 for access denied, 61 for a full disk; one line on
standard error tells the reason. In cmd it is %ERRORLEVEL%, and a batch
file compares it with 0, "if not %ERRORLEVEL%==0", as Ctrl+C gives a
negative code; in PowerShell it is $LASTEXITCODE.

Full documentation: README.txt beside kolla.exe
)";

}  // namespace kolla::testing
