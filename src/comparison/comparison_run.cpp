#include "comparison/comparison_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <variant>

#include "control/program_control.h"
#include "errors/run_time_error.h"
#include "output/console.h"

namespace kolla {

namespace {

// Code page 437: 81h is the u with diaeresis of "fuer".
constexpr std::string_view bannerLines[] = {
    "",
    "Kollatier 98! Jana Beispiel jana.beispiel@example.org",
    "",
    "Kollatiert zwei ASCII Dateien Zeile f\x81r Zeile auf",
    "Unterschiede und zeigt diese an.",
    "",
    "Syntax KOLLA [Datei1] [Datei2]",
    "",
    "Ausgabe am Bildschirm und in der Datei AUSGABE.TXT",
    "",
};

constexpr std::string_view endLines[] = {"", "Ende des Kollatiers!", ""};

constexpr std::string_view reportFileName = "ausgabe.txt";

// The difference of two name lengths as a signed 16-bit subtraction.
int lengthDifference(int longer, int shorter)
{
    const int difference = longer - shorter;
    if (difference < std::numeric_limits<std::int16_t>::min() || difference > std::numeric_limits<std::int16_t>::max())
        raiseError(errors::overflow);
    return difference;
}

bool equal(const String& first, const String& second)
{
    return compare(first, second) == 0;
}

}  // namespace

float addOnes(float counter, std::uint64_t count)
{
    // Below 2^24 every whole number is exact, so the repeated addition of
    // 1.0 reaches counter + count; from 2^24 on, adding 1.0 changes nothing.
    constexpr double saturation = 16'777'216.0;
    if (counter >= 0.0F && static_cast<double>(counter) <= saturation && counter == std::floor(counter))
        return static_cast<float>(std::min(static_cast<double>(counter) + static_cast<double>(count), saturation));
    for (; count > 0; --count)
        counter += 1.0F;
    return counter;
}

ComparisonRun::ComparisonRun(ProgramControl& control, Console& console, FileTable& files, const Comparison& comparison,
    const platform::CodeSet& codeSet)
    : control_(control), console_(console), files_(files), reportOutput_(files.lendOutput(reportFile)),
      report_(reportOutput_), comparison_(comparison), codeSet_(codeSet)
{
}

void ComparisonRun::at(RunSite site) noexcept
{
    control_.setLocation(std::to_underlying(site));
}

void ComparisonRun::run()
{
    control_.setErrorTrap();
    for (const std::string_view line : bannerLines)
        printStatement(line, RunSite::banner);

    const TwoNames names = namesAsked();
    at(RunSite::openFirstInput);
    files_.openInput(firstFile, names.first);
    at(RunSite::openSecondInput);
    files_.openInput(secondFile, names.second);
    at(RunSite::openReport);
    files_.openOutput(reportFile, String{reportFileName});

    // The names as typed found the files; from here on they are text of
    // the program, in code page 437.
    at(RunSite::firstNameAsText);
    firstName_ = codePage437Text(codeSet_, names.first);
    at(RunSite::secondNameAsText);
    secondName_ = codePage437Text(codeSet_, names.second);
    alignNames();
    at(RunSite::shownNames);
    firstShownName_ = upperCase(firstName_);
    secondShownName_ = upperCase(secondName_);
    compareLines();

    for (const std::string_view line : endLines)
        printStatement(line, RunSite::endMessage);

    at(RunSite::closeFirstInput);
    files_.closeFile(firstFile);
    at(RunSite::closeSecondInput);
    files_.closeFile(secondFile);
    at(RunSite::closeReport);
    files_.closeFile(reportFile);

    control_.endProgram();
}

void ComparisonRun::printStatement(std::string_view text, RunSite site)
{
    // An empty statement has no item: it is a bare line break, which makes
    // no break test.
    at(site);
    if (!text.empty())
        console_.printText(text);
    console_.endLine();
}

TwoNames ComparisonRun::namesAsked()
{
    at(RunSite::commandLine);
    if (std::holds_alternative<BannerAlone>(comparison_))
        control_.endProgram();
    if (const NamesMissing* missing = std::get_if<NamesMissing>(&comparison_))
        throw missing->error;
    control_.checkPendingError();
    return std::get<TwoNames>(comparison_);
}

void ComparisonRun::alignNames()
{
    // Blanks on the right make both names equally long, so that the colons
    // of a reported pair stand in one column. Opening used the names as given.
    if (length(firstName_) < length(secondName_)) {
        at(RunSite::alignFirstName);
        firstName_ = concat(firstName_, spaces(lengthDifference(length(secondName_), length(firstName_))));
    }
    if (length(secondName_) < length(firstName_)) {
        at(RunSite::alignSecondName);
        secondName_ = concat(secondName_, spaces(lengthDifference(length(firstName_), length(secondName_))));
    }
}

void ComparisonRun::compareLines()
{
    lineCounter_ = 0.0F;
    control_.checkPendingError();
    String firstLine;
    String secondLine;
    bool firstAtEnd = false;
    do {
        // Lines that both files agree on would be compared and reported by
        // nobody; passing over them in bulk leaves only the counter to keep.
        at(RunSite::skipAgreeingLines);
        if (const std::uint64_t agreeing = files_.skipAgreeingLines(firstFile, secondFile); agreeing > 0)
            lineCounter_ = addOnes(lineCounter_, agreeing);

        firstLine.clear();
        secondLine.clear();
        lineCounter_ += 1.0F;
        control_.checkPendingError();

        at(RunSite::firstAtEndBeforeRead);
        if (!files_.atEnd(firstFile)) {
            at(RunSite::readFirstLine);
            files_.readLine(firstFile, firstLine);
        }
        at(RunSite::secondAtEnd);
        if (!files_.atEnd(secondFile)) {
            at(RunSite::readSecondLine);
            files_.readLine(secondFile, secondLine);
        }

        if (!equal(firstLine, secondLine)) {
            // The display sends what the pair drew by its own bounds; every
            // read shows the screen first, in case it waits.
            at(RunSite::pairOnScreen);
            printPair(console_, firstLine, secondLine, false);
            // The pair's items reach the report file in one write; if an item
            // fails, those before it are still written first.
            at(RunSite::pairInReport);
            report_.holdWrites();
            try {
                printPair(report_, firstLine, secondLine, true);
            } catch (...) {
                report_.releaseWrites();
                throw;
            }
            report_.releaseWrites();
        }

        at(RunSite::firstAtEndAfterPair);
        firstAtEnd = files_.atEnd(firstFile);
    } while (!firstAtEnd);
}

void ComparisonRun::printPair(OutputChannel& channel, const String& firstLine, const String& secondLine,
    bool checkAfterEachLine)
{
    printLine(channel, firstShownName_, firstLine);
    if (checkAfterEachLine)
        control_.checkPendingError();
    printLine(channel, secondShownName_, secondLine);
    if (checkAfterEachLine)
        control_.checkPendingError();
}

void ComparisonRun::printLine(OutputChannel& channel, const String& shownName, const String& line)
{
    channel.printNumber(lineCounter_);
    channel.printText(" ");
    channel.printText(shownName);
    channel.printText(": ");
    channel.printText(line);
    channel.endLine();
}

}  // namespace kolla
