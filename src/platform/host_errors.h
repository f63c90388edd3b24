#pragma once

#include <string_view>

#include "platform/host_files.h"

namespace kolla::platform {

// Whether a failing call was taking data in or putting it out: an I/O
// error is a read fault in the one case and a write fault in the other.
enum class Transfer { reading, writing };

// A host error number in DOS terms. Shared with the test double, so that
// both speak the same DOS numbers for the same host errors.
SystemError hostError(std::string_view call, Transfer transfer, int errorNumber);

// A path whose directory does not exist: "path not found" rather than
// "file not found".
SystemError pathNotFound(std::string_view call, int errorNumber);

}  // namespace kolla::platform
