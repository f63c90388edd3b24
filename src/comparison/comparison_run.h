#pragma once

#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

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

// The program's own logic: the banner, the two names from the command tail,
// and the line-by-line comparison, reported on the screen and into the
// report file. File 1 alone decides how many lines are compared.
class ComparisonRun {
public:
    // The arguments are spelt in the character set of codeSet.
    ComparisonRun(ProgramControl& control, Console& console, FileTable& files, std::span<const std::string> arguments,
        const platform::CodeSet& codeSet);

    // Never returns normally: it ends through the program's end, directly
    // or by a run-time error.
    void run();

private:
    static constexpr FileNumber firstFile = 1;
    static constexpr FileNumber secondFile = 2;
    static constexpr FileNumber reportFile = 3;

    void printBanner();
    // The site of a print statement is where its caller stands, so that
    // each place in the run has a location of its own.
    void printStatement(std::string_view text, std::source_location site = std::source_location::current());
    void splitNames();
    void alignNames();
    void compareLines();
    void printPair(OutputChannel& channel, bool checkAfterEachLine,
        std::source_location site = std::source_location::current());
    void printLine(OutputChannel& channel, const String& shownName, const String& line, std::source_location site);

    // Records the place of the service call that follows, for the message
    // of a fatal error.
    void at(std::source_location site = std::source_location::current()) noexcept;

    ProgramControl& control_;
    Console& console_;
    FileTable& files_;
    FileOutput reportOutput_;
    ReportFile report_;
    std::span<const std::string> arguments_;
    const platform::CodeSet& codeSet_;

    String tail_;
    String firstName_;
    String secondName_;
    // The names as every report line shows them, upper-cased once: the
    // names do not change after they are aligned.
    String firstShownName_;
    String secondShownName_;
    String firstLine_;
    String secondLine_;
    float lineCounter_ = 0.0F;
};

}  // namespace kolla
