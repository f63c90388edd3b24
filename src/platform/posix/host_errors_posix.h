#pragma once

#include <string_view>

#include "platform/common/host_error_table.h"
#include "platform/host_files.h"

namespace kolla::platform {

// An errno value in DOS terms. The Linux host and the test double share it,
// so that both speak the same DOS numbers for the same errors.
SystemError posixError(std::string_view call, Transfer transfer, int errorNumber);

// A path whose directory does not exist: "path not found" rather than
// "file not found".
SystemError pathNotFound(std::string_view call, int errorNumber);

}  // namespace kolla::platform
