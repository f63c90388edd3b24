#pragma once

#include <optional>

#include "errors/run_time_error.h"

namespace kolla {

// How the process is to end, decided by the one end sequence.
struct ProgramResult {
    // 0 after a normal end or an empty command line; otherwise the code of
    // the run-time error that ended the run, so that scripts can tell.
    int exitCode = 0;
    // A break request ended the run: the host ends the process as it ends
    // any program that the user interrupted.
    bool endedByBreak = false;
    // The run-time error that ended the run, when one did.
    std::optional<RunTimeError> error;
};

// The end of a run that the error ended: its code as the exit status.
inline ProgramResult resultOf(const RunTimeError& error)
{
    return {error.code, false, error};
}

}  // namespace kolla
