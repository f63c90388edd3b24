#pragma once

#include <string>
#include <string_view>

#include "platform/standard_streams.h"

namespace kolla {

// A name as it can stand in a line on standard error. The empty name is
// '', as a shell takes it back. A name whose every
// character the reader of standard error shows stays as it is. Any other
// is quoted as a shell takes it back, $'...': its shown characters as they
// are (a quote and a backslash escaped), and every byte of a control or of
// no character of the reader's set as an escape, so that the line stays one
// line and holds no byte that a terminal acts on.
std::string quotedName(std::string_view name, platform::StandardStreams& reader);

}  // namespace kolla
