#pragma once

#include <cerrno>

namespace kolla::platform {

// Repeats a system call that a signal interrupted before it did anything;
// the result of any other outcome, failures included, is returned as it is.
template <class Call>
auto retryInterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

}  // namespace kolla::platform
