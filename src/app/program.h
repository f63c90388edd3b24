#pragma once

#include <span>
#include <string>

#include "comparison/command_line.h"
#include "control/program_control.h"
#include "platform/host.h"

namespace kolla {

// One whole run of the program on the given host with the given arguments
// (the words after the program's name).
ProgramResult runProgram(const platform::Host& host, const Arguments& arguments);

// The same for a host that hands every word over as the bytes it is.
ProgramResult runProgram(const platform::Host& host, std::span<const std::string> words);

}  // namespace kolla
