#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host_files.h"

namespace kolla {

// The run-time error code for a DOS error number.
std::uint8_t runTimeCodeOfDosError(std::uint16_t dosError);

// Raises the run-time error that a failed host call stands for; the subject
// is the name that the error concerns.
[[noreturn]] void raiseSystemError(const platform::SystemError& error,
    std::optional<std::string> subject = std::nullopt);

}  // namespace kolla
