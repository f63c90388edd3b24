/*
 * Provokes one floating-point fault at a time and checks that the pending error reads back as the
 * expected code and is then gone. For each table row the flags are reset, the operation runs, and
 * the pending error is taken twice. A second test catches what raiseError throws and checks the
 * code it carries.
 */
#include "control/floating_point.h"

#include <gtest/gtest.h>

#include <limits>

#include "errors/run_time_error.h"

namespace kolla {
namespace {

// volatile keeps the compiler from folding the faulting operations away.
volatile float largest = std::numeric_limits<float>::max();
volatile float zero = 0.0F;
volatile float one = 1.0F;

TEST(ArithmeticFaults, EachFaultGivesItsCodeOnceAndIsCleared)
{
    struct Case {
        const char* name;
        float (*fault)();
        int code;
    };
    const Case cases[] = {
        {"overflow", [] { return largest * 2.0F; }, errors::overflow},
        {"division by zero", [] { return one / zero; }, errors::divisionByZero},
        // 0/0 rather than the square root of -1, which mingw-w64 computes
        // without raising the flag.
        {"invalid operation", [] { return zero / zero; }, errors::illegalFunctionCall},
        {"inexact only", [] { return one / 3.0F; }, 0},
        {"underflow only", [] { return std::numeric_limits<float>::min() * (one / 1024.0F); }, 0},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        resetFloatingPoint();
        // The volatile store keeps the operation from being dropped as unused, so the flags are
        // set before they are read.
        volatile float result = entry.fault();
        static_cast<void>(result);
        EXPECT_EQ(takePendingArithmeticError(), entry.code);
        // Taking the error also clears it: after an overflow the first call gives
        // errors::overflow, the second 0.
        EXPECT_EQ(takePendingArithmeticError(), 0);
    }
}

TEST(RunTimeErrors, CodeZeroIsTakenAsFive)
{
    try {
        raiseError(0);
        FAIL() << "raiseError returned";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.code, errors::illegalFunctionCall);
        EXPECT_EQ(error.location, 0U);
    }
    try {
        raiseError(244);
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.code, 244);
        EXPECT_TRUE(isFatalCode(error.code));
        EXPECT_FALSE(isFatalCode(240));
    }
}

}  // namespace
}  // namespace kolla
