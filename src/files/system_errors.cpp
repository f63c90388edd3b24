/*
 * Turns the DOS error number of a failed host call into a run-time error code and raises it.
 * raiseSystemError passes the number to runTimeCodeOfDosError, which takes the code from a table
 * by position, and hands that code with the subject to raiseError. The table's order is checked
 * while compiling, so the lookup needs no search.
 */
#include "files/system_errors.h"

#include <array>
#include <utility>

#include "errors/dos_error.h"
#include "errors/run_time_error.h"

namespace kolla {

namespace {

// The lookup goes by position and reads only the code; dosError is there for the compile-time
// check of the order.
struct CodeRow {
    dos::Error dosError;
    int code;
};

// In the order of the DOS numbers, each number once; every number past the
// table is 75.
constexpr std::array<CodeRow, 34> codeOfDosError{{
    {dos::noError, errors::internalError},
    {dos::invalidFunction, errors::accessDenied},
    {dos::fileNotFound, errors::fileNotFound},
    {dos::pathNotFound, errors::pathNotFound},
    {dos::tooManyOpenFiles, errors::tooManyFiles},
    {dos::accessDenied, errors::accessDenied},
    {dos::invalidHandle, errors::internalError},
    {dos::memoryControlBlocksDestroyed, errors::memoryDamaged},
    {dos::insufficientMemory, errors::outOfMemory},
    {dos::invalidMemoryBlockAddress, errors::memoryDamaged},
    {dos::invalidEnvironment, errors::memoryDamaged},
    {dos::invalidFormat, errors::internalError},
    {dos::invalidAccessCode, errors::internalError},
    {dos::invalidData, errors::internalError},
    {dos::reserved, errors::deviceUnavailable},
    {dos::invalidDrive, errors::deviceUnavailable},
    {dos::removalOfCurrentDirectory, errors::accessDenied},
    {dos::notSameDevice, errors::notTheSameDevice},
    {dos::noMoreFiles, errors::fileNotFound},
    {dos::writeProtected, errors::writeProtectedOrLocked},
    {dos::unknownUnit, errors::deviceUnavailable},
    {dos::driveNotReady, errors::deviceNotReady},
    {dos::unknownCommand, errors::internalError},
    {dos::dataError, errors::diskMediaError},
    {dos::badRequestLength, errors::internalError},
    {dos::seekError, errors::diskMediaError},
    {dos::unknownMediaType, errors::diskMediaError},
    {dos::sectorNotFound, errors::diskMediaError},
    {dos::printerOutOfPaper, errors::outOfPaper},
    {dos::writeFault, errors::diskMediaError},
    {dos::readFault, errors::diskMediaError},
    {dos::generalFailure, errors::deviceIoError},
    {dos::sharingViolation, errors::writeProtectedOrLocked},
    {dos::lockViolation, errors::writeProtectedOrLocked},
}};

constexpr bool inNumberOrder()
{
    // A row left out moves the later ones down and leaves the last element zeroed, so the
    // comparison fails at the gap: without row 5, index 5 would hold 6.
    for (std::size_t index = 0; index < codeOfDosError.size(); ++index) {
        if (codeOfDosError[index].dosError != index)
            return false;
    }
    return true;
}
static_assert(inNumberOrder(), "the table is indexed by the DOS error number");

constexpr int codeOfOtherDosError = errors::accessDenied;

}  // namespace

std::uint8_t runTimeCodeOfDosError(std::uint16_t dosError)
{
    // The size test keeps the index inside the table: 33 still reads the last row, 34 takes the
    // fallback code.
    const int code = dosError < codeOfDosError.size() ? codeOfDosError[dosError].code : codeOfOtherDosError;
    // Codes have to lie within 0 to 255, since the cast would drop higher bits.
    return static_cast<std::uint8_t>(code);
}

void raiseSystemError(const platform::SystemError& error, std::optional<std::string> subject)
{
    raiseError(runTimeCodeOfDosError(error.dosError), std::move(subject));
}

}  // namespace kolla
