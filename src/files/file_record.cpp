/*
 * Asks the host about a record's handle and raises a failure under its subject, so both must be
 * set first.
 */
#include "files/file_record.h"

#include "files/system_errors.h"

namespace kolla {

std::uint16_t askDeviceInformation(platform::HostFiles& host, const FileRecord& record)
{
    const auto information = host.deviceInformation(record.handle);
    if (!information)
        raiseSystemError(information.error(), record.subject);
    return *information;
}

}  // namespace kolla
