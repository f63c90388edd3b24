#pragma once

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/windows/console_display.h"
#include "platform/windows/console_keyboard.h"
#include "platform/windows/windows_host_files.h"
#include "platform/windows/windows_standard_streams.h"

namespace kolla::platform {

// The Windows implementations of every host facility, owned together for
// the life of the process. Members are destroyed in reverse order, so the
// console is restored before the break handler goes.
class WindowsHost {
public:
    Host host() { return Host{files_, display_, keyboard_, clock_, streams_}; }

private:
    SteadyClock clock_;
    ConsoleKeyboard keyboard_;
    WindowsHostFiles files_;
    ConsoleDisplay display_;
    WindowsStandardStreams streams_{display_};
};

}  // namespace kolla::platform
