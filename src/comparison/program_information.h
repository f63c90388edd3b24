#pragma once

#include <string>
#include <string_view>

#include "comparison/command_line.h"
#include "platform/host.h"

namespace kolla {

// The text that a request for information asks for, in the words of its
// audience.
std::string informationText(Information information, platform::Audience audience);

// Where the user reads how to convert a file to the DOS line rules.
std::string_view conversionHelp(platform::Audience audience);

}  // namespace kolla
