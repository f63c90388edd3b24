#include "comparison/comparison_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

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

ComparisonRun::ComparisonRun(ProgramControl& control, Console& console, FileTable& files,
    std::span<const std::string> arguments, const platform::CodeSet& codeSet)
    : control_(control), console_(console), files_(files), reportOutput_(files.lendOutput(reportFile)),
      report_(reportOutput_), arguments_(arguments), codeSet_(codeSet)
{
}

void ComparisonRun::at(std::source_location site) noexcept
{
    control_.setLocation(site.line());
}

void ComparisonRun::run()
{
    control_.setErrorTrap();
    printBanner();
    // Opening a FIFO, and any read, may wait: the screen is shown first.
    console_.flush();

    at();
    tail_ = commandTail(arguments_);
    if (equal(tail_, String{}))
        control_.endProgram();

    at();
    if (std::optional<TwoNames> names = namesAsGiven(arguments_)) {
        firstName_ = std::move(names->first);
        secondName_ = std::move(names->second);
    } else {
        splitNames();
    }

    at();
    files_.openInput(firstFile, firstName_);
    at();
    files_.openInput(secondFile, secondName_);
    at();
    files_.openOutput(reportFile, String{reportFileName});

    // The names as typed found the files; from here on they are text of
    // the program, in code page 437.
    at();
    firstName_ = codePage437Text(codeSet_, firstName_);
    at();
    secondName_ = codePage437Text(codeSet_, secondName_);
    alignNames();
    firstShownName_ = upperCase(firstName_);
    secondShownName_ = upperCase(secondName_);
    compareLines();

    for (const std::string_view line : endLines)
        printStatement(line);

    at();
    files_.closeFile(firstFile);
    at();
    files_.closeFile(secondFile);
    at();
    files_.closeFile(reportFile);

    control_.endProgram();
}

void ComparisonRun::printBanner()
{
    for (const std::string_view line : bannerLines)
        printStatement(line);
}

void ComparisonRun::printStatement(std::string_view text, std::source_location site)
{
    // An empty statement has no item: it is a bare line break, which makes
    // no break test.
    at(site);
    if (!text.empty())
        console_.printText(text);
    console_.endLine();
}

void ComparisonRun::splitNames()
{
    // Only the blank byte separates; everything after the first blank,
    // further blanks included, is the second name.
    const int tailLength = length(tail_);
    int separator = tailLength + 1;
    for (int position = 1; position <= tailLength; ++position) {
        if (tail_[static_cast<std::size_t>(position - 1)] == ' ') {
            separator = position;
            break;
        }
    }
    control_.checkPendingError();

    at();
    firstName_ = mid(tail_, 1, separator - 1);
    control_.checkPendingError();
    // With no blank the count is -1, and mid refuses it.
    at();
    try {
        secondName_ = mid(tail_, separator + 1, tailLength - separator);
    } catch (RunTimeError& error) {
        error.cause = "two file names are needed";
        throw;
    }
    control_.checkPendingError();
}

void ComparisonRun::alignNames()
{
    // Blanks on the right make both names equally long, so that the colons
    // of a reported pair stand in one column. Opening used the names as split.
    if (length(firstName_) < length(secondName_)) {
        at();
        firstName_ = concat(firstName_, spaces(lengthDifference(length(secondName_), length(firstName_))));
    }
    if (length(secondName_) < length(firstName_)) {
        at();
        secondName_ = concat(secondName_, spaces(lengthDifference(length(firstName_), length(secondName_))));
    }
}

void ComparisonRun::compareLines()
{
    lineCounter_ = 0.0F;
    control_.checkPendingError();
    bool firstAtEnd = false;
    do {
        // Lines that both files agree on would be compared and reported by
        // nobody; passing over them in bulk leaves only the counter to keep.
        at();
        if (const std::uint64_t agreeing = files_.skipAgreeingLines(firstFile, secondFile); agreeing > 0)
            lineCounter_ = addOnes(lineCounter_, agreeing);

        firstLine_.clear();
        secondLine_.clear();
        lineCounter_ += 1.0F;
        control_.checkPendingError();

        at();
        if (!files_.atEnd(firstFile)) {
            at();
            files_.readLine(firstFile, firstLine_);
        }
        at();
        if (!files_.atEnd(secondFile)) {
            at();
            files_.readLine(secondFile, secondLine_);
        }

        // The display sends what the pair drew by its own bounds; every
        // read shows the screen first, in case it waits.
        if (!equal(firstLine_, secondLine_))
            printPair(console_, false);
        if (!equal(firstLine_, secondLine_)) {
            // The pair's items reach the report file in one write; if an item
            // fails, those before it are still written first.
            report_.holdWrites();
            try {
                printPair(report_, true);
            } catch (...) {
                report_.releaseWrites();
                throw;
            }
            report_.releaseWrites();
        }

        at();
        firstAtEnd = files_.atEnd(firstFile);
    } while (!firstAtEnd);
}

void ComparisonRun::printPair(OutputChannel& channel, bool checkAfterEachLine, std::source_location site)
{
    printLine(channel, firstShownName_, firstLine_, site);
    if (checkAfterEachLine)
        control_.checkPendingError();
    printLine(channel, secondShownName_, secondLine_, site);
    if (checkAfterEachLine)
        control_.checkPendingError();
}

void ComparisonRun::printLine(OutputChannel& channel, const String& shownName, const String& line,
    std::source_location site)
{
    at(site);
    channel.printNumber(lineCounter_);
    channel.printText(" ");
    channel.printText(shownName);
    channel.printText(": ");
    channel.printText(line);
    channel.endLine();
}

}  // namespace kolla
