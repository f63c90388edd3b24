/*
 * Turns a host error number into a SystemError by a linear search in which the first matching row
 * wins.
 */
#include "platform/common/host_error_table.h"

#include <algorithm>

namespace kolla::platform {

SystemError errorByTable(std::span<const HostErrorRow> table, std::string_view call, Transfer transfer,
    std::uint32_t hostError)
{
    const int number = static_cast<int>(hostError);
    const auto row = std::ranges::find(table, hostError, &HostErrorRow::hostError);
    // The host's own number still goes along.
    if (row == table.end())
        return {call, number, dos::generalFailure};
    return {call, number, transfer == Transfer::reading ? row->whenReading : row->whenWriting};
}

}  // namespace kolla::platform
