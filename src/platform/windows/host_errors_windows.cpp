#include "platform/windows/host_errors_windows.h"

#include <windows.h>

namespace kolla::platform {

namespace {

// Windows kept the DOS error numbers: up to 33, lock violation, each code
// is the DOS error of the same number. The later codes that a file call
// gives are translated by this table; every other one is a general failure.
constexpr DWORD lastDosCode = dos::lockViolation;

constexpr HostErrorRow errorTable[] = {
    // An open or create finds no room for the file in its directory; a
    // full disk in a write is a short count and never reaches this table.
    {ERROR_HANDLE_DISK_FULL, dos::accessDenied, dos::writeFault},
    {ERROR_DISK_FULL, dos::accessDenied, dos::writeFault},
    {diskQuotaExceeded, dos::accessDenied, dos::writeFault},
    {ERROR_NOT_SUPPORTED, dos::invalidFunction, dos::invalidFunction},
    {ERROR_INVALID_PARAMETER, dos::invalidFunction, dos::invalidFunction},
    {ERROR_BAD_NETPATH, dos::pathNotFound, dos::pathNotFound},
    {ERROR_BAD_NET_NAME, dos::pathNotFound, dos::pathNotFound},
    {ERROR_NETNAME_DELETED, dos::driveNotReady, dos::driveNotReady},
    // A creation that finds the name taken.
    {ERROR_FILE_EXISTS, dos::fileExists, dos::fileExists},
    {ERROR_ALREADY_EXISTS, dos::fileExists, dos::fileExists},
    {ERROR_CANNOT_MAKE, dos::accessDenied, dos::accessDenied},
    // A name with characters that no Windows name may hold names no file.
    {ERROR_INVALID_NAME, dos::fileNotFound, dos::fileNotFound},
    {ERROR_BAD_PATHNAME, dos::pathNotFound, dos::pathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, dos::pathNotFound, dos::pathNotFound},
    {ERROR_DIRECTORY, dos::pathNotFound, dos::pathNotFound},
    {ERROR_NEGATIVE_SEEK, dos::seekError, dos::seekError},
    {ERROR_SEEK_ON_DEVICE, dos::seekError, dos::seekError},
    {ERROR_CANT_ACCESS_FILE, dos::accessDenied, dos::accessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, dos::accessDenied, dos::accessDenied},
    {ERROR_NOT_ENOUGH_QUOTA, dos::insufficientMemory, dos::insufficientMemory},
    {ERROR_NO_SYSTEM_RESOURCES, dos::insufficientMemory, dos::insufficientMemory},
    {ERROR_IO_DEVICE, dos::readFault, dos::writeFault},
    {ERROR_DEVICE_NOT_CONNECTED, dos::unknownUnit, dos::unknownUnit},
};

}  // namespace

SystemError windowsError(std::string_view call, Transfer transfer, std::uint32_t errorCode)
{
    if (errorCode != ERROR_SUCCESS && errorCode <= lastDosCode)
        return {call, static_cast<int>(errorCode), static_cast<dos::Error>(errorCode)};
    return errorByTable(errorTable, call, transfer, errorCode);
}

SystemError lastWindowsError(std::string_view call, Transfer transfer)
{
    return windowsError(call, transfer, ::GetLastError());
}

}  // namespace kolla::platform
