#include "platform/linux/break_hooks_linux.h"

#include <csignal>
#include <utility>

#include "platform/linux/signal_hooks_linux.h"

namespace kolla::platform {

void endProcessByInterrupt() noexcept
{
    endProcessBy(systemSessionCalls(), SIGINT);
    // The system's calls never come back from the end.
    std::unreachable();
}

}  // namespace kolla::platform
