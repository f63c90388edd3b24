#pragma once

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/host_files_linux.h"
#include "platform/keyboard_linux.h"
#include "platform/terminal_linux.h"

namespace kolla::platform {

// The Linux implementations of every host facility, owned together for the
// life of the process. Members are destroyed in reverse order, so the
// terminal is restored before the signal hooks go.
class LinuxHost {
public:
    Host host() { return Host{files_, display_, keyboard_, clock_}; }

private:
    SteadyClock clock_;
    LinuxKeyboard keyboard_;
    LinuxHostFiles files_;
    TerminalDisplay display_{clock_};
};

}  // namespace kolla::platform
