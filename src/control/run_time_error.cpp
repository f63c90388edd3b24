/*
 * Throws run-time errors with location 0; codes outside 1 to 255 become 5.
 */
#include "control/run_time_error.h"

namespace kolla {

void raiseError(int code)
{
    if (code <= 0 || code > 255)
        code = errors::illegalFunctionCall;
    throw RunTimeError{static_cast<std::uint8_t>(code), 0};
}

}  // namespace kolla
