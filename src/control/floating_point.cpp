#include "control/floating_point.h"

#include <cfenv>

#include "errors/run_time_error.h"

namespace kolla {

void resetFloatingPoint() noexcept
{
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
}

namespace {

constexpr int faultFlags = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

// Asked at every print item, so it must be cheap. On x86-64 every float and
// double operation runs in the SSE unit, whose status register keeps the
// fault flags at the same bit positions as <cfenv>; the x87 unit, which
// fetestexcept reads as well, only serves long double, which this program
// never uses.
int raisedFaults() noexcept
{
#if defined(__x86_64__) && defined(__SSE_MATH__)
    static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08, "MXCSR flag bits");
    return static_cast<int>(__builtin_ia32_stmxcsr()) & faultFlags;
#else
    return std::fetestexcept(faultFlags);
#endif
}

}  // namespace

int takePendingArithmeticError() noexcept
{
    const int raised = raisedFaults();
    if (raised == 0)
        return 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    // The flags do not keep the order of the faults; when several are set,
    // the first of this order is reported.
    if ((raised & FE_OVERFLOW) != 0)
        return errors::overflow;
    if ((raised & FE_DIVBYZERO) != 0)
        return errors::divisionByZero;
    return errors::illegalFunctionCall;
}

}  // namespace kolla
