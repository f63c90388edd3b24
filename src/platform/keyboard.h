#pragma once

namespace kolla::platform {

// The break request and the keyboard buffer.
//
// On Linux the break request is SIGINT (Ctrl+C at the terminal, or kill -INT).
// The hook only records it; the program acts on it at its next console item.
// A second SIGINT while one is still pending, and SIGTERM or SIGHUP at any
// time, end the process at once: the terminal is restored first and the
// process then dies by that signal. SIGPIPE is ignored so that a failing
// write reports its error instead of killing the program.
class Keyboard {
public:
    virtual void installHooks() = 0;
    virtual void removeHooks() = 0;
    // True once for every recorded break request; the request is cleared.
    virtual bool takeBreakRequest() = 0;
    // Discards keys typed ahead and still waiting to be read.
    virtual void discardTypeAhead() = 0;

protected:
    ~Keyboard() = default;
};

}  // namespace kolla::platform
