#include "platform/posix/host_errors_posix.h"

#include <cerrno>

namespace kolla::platform {

namespace {

constexpr HostErrorRow errorTable[] = {
    {ENOENT, dos::fileNotFound, dos::fileNotFound},
    {ENOTDIR, dos::pathNotFound, dos::pathNotFound},
    {ENAMETOOLONG, dos::pathNotFound, dos::pathNotFound},
    {ELOOP, dos::pathNotFound, dos::pathNotFound},
    {EMFILE, dos::tooManyOpenFiles, dos::tooManyOpenFiles},
    {ENFILE, dos::tooManyOpenFiles, dos::tooManyOpenFiles},
    {EACCES, dos::accessDenied, dos::accessDenied},
    {EPERM, dos::accessDenied, dos::accessDenied},
    {EISDIR, dos::accessDenied, dos::accessDenied},
    // A directory without room for another entry refuses the create; a
    // full disk in a write is a short count and never reaches this table.
    {ENOSPC, dos::accessDenied, dos::writeFault},
#ifdef EDQUOT  // C runtimes without disk quotas lack it
    {EDQUOT, dos::accessDenied, dos::writeFault},
#endif
    {EBADF, dos::invalidHandle, dos::invalidHandle},
    {ENOMEM, dos::insufficientMemory, dos::insufficientMemory},
    {EXDEV, dos::notSameDevice, dos::notSameDevice},
    {EROFS, dos::writeProtected, dos::writeProtected},
    {ENODEV, dos::unknownUnit, dos::unknownUnit},
    {ENXIO, dos::unknownUnit, dos::unknownUnit},
    {ESPIPE, dos::seekError, dos::seekError},
    {EIO, dos::readFault, dos::writeFault},
    {ETXTBSY, dos::sharingViolation, dos::sharingViolation},
    {EEXIST, dos::fileExists, dos::fileExists},
    {EINVAL, dos::invalidFunction, dos::invalidFunction},
    {ENOTTY, dos::invalidFunction, dos::invalidFunction},
};

}  // namespace

SystemError posixError(std::string_view call, Transfer transfer, int errorNumber)
{
    return errorByTable(errorTable, call, transfer, static_cast<std::uint32_t>(errorNumber));
}

SystemError pathNotFound(std::string_view call, int errorNumber)
{
    return {call, errorNumber, dos::pathNotFound};
}

}  // namespace kolla::platform
