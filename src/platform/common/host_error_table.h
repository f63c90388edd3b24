#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "errors/dos_error.h"
#include "platform/host_files.h"

namespace kolla::platform {

// Whether a failing call was taking data in or putting it out: an I/O
// error is a read fault in the one case and a write fault in the other.
enum class Transfer { reading, writing };

// One host error number and the DOS errors it stands for.
struct HostErrorRow {
    std::uint32_t hostError;
    dos::Error whenReading;
    dos::Error whenWriting;
};

// The host error in DOS terms by a host's table; a number the table lacks
// is a general failure.
SystemError errorByTable(std::span<const HostErrorRow> table, std::string_view call, Transfer transfer,
    std::uint32_t hostError);

}  // namespace kolla::platform
