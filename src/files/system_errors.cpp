#include "files/system_errors.h"

#include <array>
#include <utility>

#include "errors/run_time_error.h"

namespace kolla {

namespace {

// Indexed by the DOS error number; every number past the table is 75.
constexpr std::array<std::uint8_t, 34> codeOfDosError{
    51,   // 0 no error recorded
    75,   // 1 invalid function
    53,   // 2 file not found
    76,   // 3 path not found
    67,   // 4 too many open files
    75,   // 5 access denied
    51,   // 6 invalid handle
    241,  // 7 memory control blocks destroyed
    7,    // 8 insufficient memory
    241,  // 9 invalid memory block address
    241,  // 10 invalid environment
    51,   // 11 invalid format
    51,   // 12 invalid access code
    51,   // 13 invalid data
    68,   // 14 reserved
    68,   // 15 invalid drive
    75,   // 16 removal of the current directory
    74,   // 17 not the same device
    53,   // 18 no more files
    70,   // 19 disk write-protected
    68,   // 20 unknown unit
    71,   // 21 drive not ready
    51,   // 22 unknown command
    72,   // 23 data error (CRC)
    51,   // 24 bad request structure length
    72,   // 25 seek error
    72,   // 26 unknown media type
    72,   // 27 sector not found
    27,   // 28 printer out of paper
    72,   // 29 write fault
    72,   // 30 read fault
    57,   // 31 general failure
    70,   // 32 sharing violation
    70,   // 33 lock violation
};

constexpr std::uint8_t codeOfOtherDosError = 75;

}  // namespace

std::uint8_t mapSystemError(std::uint16_t dosError)
{
    return dosError < codeOfDosError.size() ? codeOfDosError[dosError] : codeOfOtherDosError;
}

void raiseSystemError(const platform::SystemError& error, std::string subject)
{
    raiseError(mapSystemError(error.dosError), std::move(subject));
}

}  // namespace kolla
