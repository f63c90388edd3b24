#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/run_time_error.h"

namespace kolla {

// A short English reason for a run-time error code, such as "file not
// found" for 53; a general one for a code that the program never raises.
std::string_view reasonOf(std::uint8_t code);

// The line that tells a script why the run ended, its line feed included:
// "kolla: ", the subject and ": " when there is one (a blank alone after a
// subject that ends with a colon, such as a device name), the cause or else
// the code's reason, and " (error N)".
std::string errorLine(const RunTimeError& error);

}  // namespace kolla
