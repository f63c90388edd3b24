#pragma once

namespace kolla {

// Floating-point faults are recorded by the hardware's sticky exception
// flags and raised later, at the next check, as run-time errors.

// Rounding to nearest, every fault flag cleared.
void resetFloatingPoint() noexcept;

// The run-time error code of a fault recorded since the last call, or 0:
// 6 for an overflow, 11 for a division by zero, 5 for an invalid operation.
// Clears the flags. Inexact results and underflow are not faults. The flags
// do not tell which operation was invalid, so an invalid division (0/0)
// gives 5 here rather than 11; the run's own values never meet either.
int takePendingArithmeticError() noexcept;

}  // namespace kolla
