#pragma once

namespace kolla::platform {

// The break request, and the hooks that give the screen back at every end
// that the program does not reach by itself.
//
// The hooks record a break request (the interrupt key, or the host's way of
// asking a program to stop); the program acts on it at its next console item.
// A second request while one is still pending, a request to end the process
// at once, and a fault of the program end the process where it stands: the
// screen is given back first, and the process then ends the way the host
// ends an interrupted or killed program.
class BreakHooks {
public:
    virtual void install() = 0;
    virtual void remove() = 0;
    // True once for every recorded break request; the request is cleared.
    virtual bool takeBreakRequest() = 0;
    // True while a recorded request waits to be taken; it stays recorded.
    virtual bool hasBreakRequest() = 0;
    // Discards keys typed ahead and still waiting to be read.
    virtual void discardTypeAhead() = 0;

protected:
    ~BreakHooks() = default;
};

}  // namespace kolla::platform
