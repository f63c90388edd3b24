#pragma once

#include <functional>
#include <optional>

#include "errors/run_time_error.h"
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

// The run-time error that operation raises, nothing when it returns.
inline std::optional<RunTimeError> errorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const RunTimeError& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace kolla::testing
