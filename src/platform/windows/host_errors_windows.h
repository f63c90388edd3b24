#pragma once

#include <cstdint>
#include <string_view>

#include "platform/common/host_error_table.h"
#include "platform/host_files.h"

namespace kolla::platform {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
inline constexpr std::uint32_t diskQuotaExceeded = 1295;

// A Windows error code, as GetLastError gives it, in DOS terms.
SystemError windowsError(std::string_view call, Transfer transfer, std::uint32_t errorCode);

// The same for the error that GetLastError gives now.
SystemError lastWindowsError(std::string_view call, Transfer transfer);

}  // namespace kolla::platform
