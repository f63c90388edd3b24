#pragma once

#include <cstdint>
#include <string_view>

#include "comparison/command_line.h"
#include "comparison/run_sites.h"
#include "files/file_table.h"
#include "output/report_file.h"
#include "platform/code_set.h"
#include "strings/strings.h"

namespace kolla {

class Console;
class OutputChannel;
class ProgramControl;

// The single-precision counter after count additions of 1.0, as if they
// were made one by one.
float addOnes(float counter, std::uint64_t count);

// The program's own logic: the banner, the two names that the command line
// gave, and the line-by-line comparison, reported on the screen and into
// the report file. File 1 alone decides how many lines are compared.
class ComparisonRun {
public:
    // The names are spelt in the character set of codeSet.
    ComparisonRun(ProgramControl& control, Console& console, FileTable& files, const Comparison& comparison,
        const platform::CodeSet& codeSet);

    // Never returns normally: it ends through the program's end, directly
    // or by a run-time error.
    void run();

private:
    static constexpr FileNumber firstFile = 1;
    static constexpr FileNumber secondFile = 2;
    static constexpr FileNumber reportFile = 3;

    void printStatement(std::string_view text, RunSite site);
    // The names to compare; ends the program when there are none.
    TwoNames namesAsked();
    void alignNames();
    void compareLines();
    void printPair(OutputChannel& channel, const String& firstLine, const String& secondLine, bool checkAfterEachLine);
    void printLine(OutputChannel& channel, const String& shownName, const String& line);

    // Records the place of the service call that follows, for the message
    // of a fatal error.
    void at(RunSite site) noexcept;

    ProgramControl& control_;
    Console& console_;
    FileTable& files_;
    FileOutput reportOutput_;
    ReportFile report_;
    const Comparison& comparison_;
    const platform::CodeSet& codeSet_;

    String firstName_;
    String secondName_;
    // The names as every report line shows them, upper-cased once: the
    // names do not change after they are aligned.
    String firstShownName_;
    String secondShownName_;
    float lineCounter_ = 0.0F;
};

}  // namespace kolla
