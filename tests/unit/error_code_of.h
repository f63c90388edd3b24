#pragma once

#include <functional>

#include "control/run_time_error.h"
#include "support/value_printers.h"

namespace kolla::testing {

// The code of the run-time error that operation raises, 0 when it returns.
inline int errorCodeOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const RunTimeError& error) {
        return error.code;
    }
    return 0;
}

}  // namespace kolla::testing
