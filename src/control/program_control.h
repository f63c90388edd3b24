#pragma once

#include <cstdint>
#include <functional>

#include "control/program_result.h"
#include "errors/run_time_error.h"
#include "output/print_checks.h"

namespace kolla {

class Console;
class FileTable;

namespace platform {
class BreakHooks;
}

// Brings the program up and takes it down: the error trap, the break
// request, the fatal report and the single end sequence.
class ProgramControl final : public PrintChecks {
public:
    ProgramControl(platform::BreakHooks& breakHooks, Console& console, FileTable& files);

    // Installs the hooks, sets up the console and calls run. Every way of
    // ending comes back here; the end sequence runs exactly once and the
    // result says how the process must end.
    ProgramResult startUp(const std::function<void()>& run);

    // From now on a trappable error ends the program with no message on the
    // screen.
    void setErrorTrap() noexcept;

    // Ends the program: unwinds to startUp, which runs the end sequence.
    [[noreturn]] void endProgram();

    // Acts on a pending break request: typed-ahead keys are discarded and
    // the program ends.
    void checkBreak() override;
    bool breakRequested() override;

    // Raises a floating-point fault recorded since the last check.
    void checkPendingError() override;

    // The place in the program whose service call comes next; a run-time
    // error raised by that call carries it.
    void setLocation(std::uint32_t location) noexcept { location_ = location; }

private:
    void reset() noexcept;
    void takeError(RunTimeError error);
    void fatalReport(const RunTimeError& error);
    void endSequence() noexcept;

    platform::BreakHooks& breakHooks_;
    Console& console_;
    FileTable& files_;

    bool trapSet_ = false;
    bool inErrorHandler_ = false;
    bool ended_ = false;
    std::uint32_t location_ = 0;
    ProgramResult result_;
};

}  // namespace kolla
