#pragma once

#include "platform/common/steady_clock.h"
#include "platform/host.h"
#include "platform/linux/break_hooks_linux.h"
#include "platform/linux/code_set_linux.h"
#include "platform/linux/display_linux.h"
#include "platform/linux/drawing_thread_linux.h"
#include "platform/linux/host_files_linux.h"
#include "platform/linux/session_linux.h"
#include "platform/linux/signal_hooks_linux.h"
#include "platform/linux/standard_streams_linux.h"

namespace kolla::platform {

// The Linux implementations of every host facility, owned together for the
// life of the process. Members are destroyed in reverse order: the screen
// ends its run and the input terminals are restored before the signal
// handlers go, and the terminal session, which all of them use, goes last.
// The drawing thread, if any, ends before the screen it draws on.
class LinuxHost {
public:
    Host host() { return Host{files_, drawing_, breakHooks_, clock_, streams_, codeSet_}; }

private:
    TerminalSession session_;
    LocaleCodeSet codeSet_;
    LinuxStandardStreams streams_;
    SteadyClock clock_;
    LinuxBreakHooks breakHooks_{session_};
    LinuxHostFiles files_{session_};
    TerminalDisplay display_{session_, clock_};
    DrawingThread drawing_{display_, session_, systemSessionCalls(), clock_, drawingSignals()};
};

}  // namespace kolla::platform
