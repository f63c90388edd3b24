#include "control/floating_point.h"

#include <cfenv>

#include "control/run_time_error.h"

namespace kolla {

void resetFloatingPoint() noexcept
{
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
}

int takePendingArithmeticError() noexcept
{
    const int raised = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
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
