#include "control/program_control.h"

#include <array>
#include <charconv>
#include <new>
#include <string>

#include "control/floating_point.h"
#include "files/file_table.h"
#include "output/console.h"
#include "platform/break_hooks.h"

namespace kolla {

namespace {

// Thrown by endProgram and caught only by startUp, so that every way of
// ending leaves through the same end sequence.
struct ProgramEnd {};

// A number as the fatal message writes it: one blank where a minus sign
// would stand, then the decimal digits.
std::string signedDecimal(std::uint32_t value)
{
    std::array<char, 16> digits{};
    const auto converted = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    std::string text(1, ' ');
    text.append(digits.data(), converted.ptr);
    return text;
}

}  // namespace

ProgramControl::ProgramControl(platform::BreakHooks& breakHooks, Console& console, FileTable& files)
    : breakHooks_(breakHooks), console_(console), files_(files)
{
}

ProgramResult ProgramControl::startUp(const std::function<void()>& run)
{
    try {
        breakHooks_.install();
        try {
            console_.setUp();
            // A break request made since the hooks went in (during the
            // cursor query, say) is the user's: it ends the program here,
            // before anything is printed, and no start-up step clears it.
            checkBreak();
            reset();
            run();
        } catch (const RunTimeError& error) {
            takeError(error);
        } catch (const std::bad_alloc&) {
            takeError(RunTimeError{errors::outOfMemory, 0, {}, {}});
        }
    } catch (const ProgramEnd&) {
        // The end sequence below is the continuation of every end.
    } catch (...) {
        endSequence();
        throw;
    }
    endSequence();
    return result_;
}

void ProgramControl::reset() noexcept
{
    trapSet_ = false;
    inErrorHandler_ = false;
    location_ = 0;
    resetFloatingPoint();
}

void ProgramControl::setErrorTrap() noexcept
{
    trapSet_ = true;
}

void ProgramControl::endProgram()
{
    throw ProgramEnd{};
}

void ProgramControl::checkBreak()
{
    if (!breakHooks_.takeBreakRequest())
        return;
    breakHooks_.discardTypeAhead();
    result_.endedByBreak = true;
    endProgram();
}

bool ProgramControl::breakRequested()
{
    return result_.endedByBreak || breakHooks_.hasBreakRequest();
}

void ProgramControl::checkPendingError()
{
    if (const int code = takePendingArithmeticError(); code != 0)
        raiseError(code);
}

void ProgramControl::takeError(RunTimeError error)
{
    // A fault recorded but not yet checked takes the place of the error.
    if (const int pending = takePendingArithmeticError(); pending != 0)
        error = RunTimeError{static_cast<std::uint8_t>(pending), error.location, {}, {}};
    if (error.location == 0)
        error.location = location_;
    result_ = resultOf(error);

    const bool fatal = isFatalCode(error.code) || inErrorHandler_ || !trapSet_;
    if (fatal) {
        fatalReport(error);
        return;
    }
    // The trap's target is the end of the program: nothing more is drawn,
    // and the end sequence closes whatever is still open.
    inErrorHandler_ = true;
}

void ProgramControl::fatalReport(const RunTimeError& error)
{
    console_.waitForTones();
    console_.endLine();
    console_.writeText("Error" + signedDecimal(error.code));
    if (error.location != 0)
        console_.writeText(" at pgm-ctr:" + signedDecimal(error.location));
    inErrorHandler_ = false;
}

void ProgramControl::endSequence() noexcept
{
    if (ended_)
        return;
    ended_ = true;
    console_.waitForTones();
    files_.closeAllFiles();
    console_.restoreCursor();
    breakHooks_.remove();
}

}  // namespace kolla
