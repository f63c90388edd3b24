#include "platform/host_errors.h"

#include <cerrno>
#include <cstdint>

namespace kolla::platform {

namespace {

struct ErrorRow {
    int errorNumber;
    std::uint16_t whenReading;
    std::uint16_t whenWriting;
};

// DOS error numbers: 1 invalid function, 2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 6 invalid handle, 8 insufficient
// memory, 17 not the same device, 19 write-protected, 20 unknown unit,
// 21 drive not ready, 25 seek error, 29 write fault, 30 read fault,
// 31 general failure, 32 sharing violation, 80 file exists.
constexpr ErrorRow errorTable[] = {
    {ENOENT, 2, 2},
    {ENOTDIR, 3, 3},
    {ENAMETOOLONG, 3, 3},
    {ELOOP, 3, 3},
    {EMFILE, 4, 4},
    {ENFILE, 4, 4},
    {EACCES, 5, 5},
    {EPERM, 5, 5},
    {EISDIR, 5, 5},
    // A directory without room for another entry refuses the create; a
    // full disk in a write is a short count and never reaches this table.
    {ENOSPC, 5, 29},
#ifdef EDQUOT  // C runtimes without disk quotas lack it
    {EDQUOT, 5, 29},
#endif
    {EBADF, 6, 6},
    {ENOMEM, 8, 8},
    {EXDEV, 17, 17},
    {EROFS, 19, 19},
    {ENODEV, 20, 20},
    {ENXIO, 20, 20},
    {ESPIPE, 25, 25},
    {EIO, 30, 29},
    {ETXTBSY, 32, 32},
    {EEXIST, 80, 80},
    {EINVAL, 1, 1},
    {ENOTTY, 1, 1},
};

constexpr std::uint16_t generalFailure = 31;

}  // namespace

SystemError hostError(std::string_view call, Transfer transfer, int errorNumber)
{
    for (const ErrorRow& row : errorTable) {
        if (row.errorNumber == errorNumber)
            return {call, errorNumber, transfer == Transfer::reading ? row.whenReading : row.whenWriting};
    }
    return {call, errorNumber, generalFailure};
}

SystemError pathNotFound(std::string_view call, int errorNumber)
{
    constexpr std::uint16_t pathNotFoundError = 3;
    return {call, errorNumber, pathNotFoundError};
}

}  // namespace kolla::platform
