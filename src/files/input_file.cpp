#include "files/input_file.h"

#include <optional>
#include <string>

#include "errors/run_time_error.h"
#include "files/file_names.h"
#include "files/file_opening.h"
#include "files/file_record.h"
#include "files/system_errors.h"

namespace kolla {

std::unique_ptr<FileRecord> openInputFile(platform::HostFiles& host, const platform::CodeSet& codeSet,
    FileNumber number, const String& name, const String& prepared, std::size_t blockSize)
{
    auto record = std::make_unique<FileRecord>();
    record->number = number;
    record->subject = name;
    switch (reservedDeviceOf(prepared)) {
    case ReservedDevice::keyboard:
        record->kind = FileKind::keyboard;
        return record;
    case ReservedDevice::outputOnly:
        raiseError(errors::badFileMode);
    case ReservedDevice::printer:
        // Output only under DOS as well; the user learns why it is refused.
        raiseError(errors::badFileMode, {}, "the name of a printer device, which this host does not provide");
    case ReservedDevice::serialPort:
        raiseError(errors::featureUnavailable, {}, "serial ports are not provided");
    case ReservedDevice::none:
        break;
    }

    // The name typed wins over a file that differs from it only in letter
    // case, such as one placed beside it.
    const std::string path = hostPath(host, codeSet, name, prepared);
    const auto handle = host.openForReading(path);
    if (!handle) {
        // Both hosts refuse a directory as any file they may not read; the
        // user learns which it was.
        if (runTimeCodeOfDosError(handle.error().dosError) == errors::accessDenied) {
            const auto status = host.statusOfName(path);
            if (status && status->type == platform::FileType::directory)
                raiseError(errors::accessDenied, std::nullopt, "is a directory");
        }
        raiseSystemError(handle.error());
    }
    HandleGuard guard{host, *handle};
    record->handle = *handle;
    record->deviceInformation = askDeviceInformation(host, *record);
    if ((record->deviceInformation & platform::characterDeviceBit) != 0) {
        record->kind = FileKind::characterDevice;
        if (const auto raw = host.setRawMode(*handle); !raw)
            raiseSystemError(raw.error());
    } else {
        const auto status = host.status(*handle);
        if (!status)
            raiseSystemError(status.error());
        record->inputIdentity = *status;
        record->buffer.emplace(blockSize);
        record->buffer->refill(host, *handle);
    }
    guard.release();
    return record;
}

}  // namespace kolla
