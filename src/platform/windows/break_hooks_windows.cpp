/*
 * Gives a break's exit status as an int, in which STATUS_CONTROL_C_EXIT is negative.
 */
#include "platform/windows/break_hooks_windows.h"

#include <windows.h>

namespace kolla::platform {

int breakExitStatus() noexcept
{
    return static_cast<int>(STATUS_CONTROL_C_EXIT);
}

}  // namespace kolla::platform
