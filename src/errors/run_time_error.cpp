/*
 * Builds and throws the error value, moving both texts into it.
 */
#include "errors/run_time_error.h"

#include <utility>

namespace kolla {

void raiseError(int code, std::optional<std::string> subject, std::string cause)
{
    // Tested before the cast to eight bits, which would turn 309 into 53.
    if (code <= 0 || code > 255)
        code = errors::illegalFunctionCall;
    throw RunTimeError{static_cast<std::uint8_t>(code), 0, std::move(subject), std::move(cause)};
}

}  // namespace kolla
