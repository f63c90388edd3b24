#pragma once

#include "platform/common/steady_clock.h"
#include "platform/host.h"
#include "platform/windows/break_hooks_windows.h"
#include "platform/windows/display_windows.h"
#include "platform/windows/host_files_windows.h"
#include "platform/windows/session_windows.h"
#include "platform/windows/standard_streams_windows.h"

namespace kolla::platform {

// The Windows implementations of every host facility, owned together for
// the life of the process. Members are destroyed in reverse order: the
// console is restored before the break handler goes, and the console
// session, which both use, goes last.
class WindowsHost {
public:
    Host host()
    {
        return Host{files_, display_, breakHooks_, clock_, streams_, codePage437CodeSet(), Audience::windowsUsers};
    }

private:
    ConsoleSession session_;
    SteadyClock clock_;
    WindowsBreakHooks breakHooks_{session_};
    WindowsHostFiles files_;
    ConsoleDisplay display_{session_};
    WindowsStandardStreams streams_{display_};
};

}  // namespace kolla::platform
