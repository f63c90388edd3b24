#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "errors/run_time_codes.h"

namespace kolla {

// The program's single way of failing. A service that cannot do its work
// throws this and never returns an error status. The location is filled in
// where the error is taken, from the call site that the comparison run
// recorded last; 0 means that no place was recorded.
struct RunTimeError {
    std::uint8_t code = 5;
    std::uint32_t location = 0;
    // For the line that scripts read on standard error; none when unknown.
    // The name the error concerns, spelt as the user typed it, which may be
    // the empty name.
    std::optional<std::string> subject;
    // A reason finer than the code's own, such as why a file was refused.
    std::string cause;

    friend bool operator==(const RunTimeError&, const RunTimeError&) = default;
};

// Codes from 241 up are never taken by the error trap.
inline constexpr std::uint8_t firstFatalCode = 241;

constexpr bool isFatalCode(std::uint8_t code)
{
    return code >= firstFatalCode;
}

// Raises a run-time error; a code of 0 is taken as 5.
[[noreturn]] void raiseError(int code, std::optional<std::string> subject = std::nullopt, std::string cause = {});

}  // namespace kolla
