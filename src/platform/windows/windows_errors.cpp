#include "platform/windows/windows_errors.h"

#include <windows.h>

namespace kolla::platform {

namespace {

struct ErrorRow {
    DWORD errorCode;
    std::uint16_t whenReading;
    std::uint16_t whenWriting;
};

// Windows kept the DOS error numbers: up to 33, lock violation, each code
// is the DOS error of the same number. The later codes that a file call
// gives are translated by this table; every other one is a general failure.
constexpr DWORD lastDosCode = ERROR_LOCK_VIOLATION;

constexpr ErrorRow errorTable[] = {
    // An open or create finds no room for the file in its directory; a
    // full disk in a write is a short count and never reaches this table.
    {ERROR_HANDLE_DISK_FULL, 5, 29},
    {ERROR_DISK_FULL, 5, 29},
    {diskQuotaExceeded, 5, 29},
    {ERROR_NOT_SUPPORTED, 1, 1},
    {ERROR_INVALID_PARAMETER, 1, 1},
    {ERROR_BAD_NETPATH, 3, 3},
    {ERROR_BAD_NET_NAME, 3, 3},
    {ERROR_NETNAME_DELETED, 21, 21},
    // A creation that finds the name taken.
    {ERROR_FILE_EXISTS, fileExistsError, fileExistsError},
    {ERROR_ALREADY_EXISTS, fileExistsError, fileExistsError},
    {ERROR_CANNOT_MAKE, 5, 5},
    // A name with characters that no Windows name may hold names no file.
    {ERROR_INVALID_NAME, 2, 2},
    {ERROR_BAD_PATHNAME, 3, 3},
    {ERROR_FILENAME_EXCED_RANGE, 3, 3},
    {ERROR_DIRECTORY, 3, 3},
    {ERROR_NEGATIVE_SEEK, 25, 25},
    {ERROR_SEEK_ON_DEVICE, 25, 25},
    {ERROR_CANT_ACCESS_FILE, 5, 5},
    {ERROR_PRIVILEGE_NOT_HELD, 5, 5},
    {ERROR_NOT_ENOUGH_QUOTA, 8, 8},
    {ERROR_NO_SYSTEM_RESOURCES, 8, 8},
    {ERROR_IO_DEVICE, 30, 29},
    {ERROR_DEVICE_NOT_CONNECTED, 20, 20},
};

constexpr std::uint16_t generalFailure = 31;

}  // namespace

SystemError windowsError(std::string_view call, Transfer transfer, std::uint32_t errorCode)
{
    const int hostCode = static_cast<int>(errorCode);
    if (errorCode != ERROR_SUCCESS && errorCode <= lastDosCode)
        return {call, hostCode, static_cast<std::uint16_t>(errorCode)};
    for (const ErrorRow& row : errorTable) {
        if (row.errorCode == errorCode)
            return {call, hostCode, transfer == Transfer::reading ? row.whenReading : row.whenWriting};
    }
    return {call, hostCode, generalFailure};
}

SystemError lastWindowsError(std::string_view call, Transfer transfer)
{
    return windowsError(call, transfer, ::GetLastError());
}

}  // namespace kolla::platform
