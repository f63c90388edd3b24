#pragma once

namespace kolla {

// The tests that the console makes at the start of every print item: a break
// request ends the program, a pending arithmetic fault is raised. Program
// control provides them; the console only calls them.
class PrintChecks {
public:
    virtual void checkBreak() = 0;
    virtual void checkPendingError() = 0;
    // True from a break request on, whether it was acted on yet or not: the
    // run is ending, and the console waits for no tone any more.
    virtual bool breakRequested() = 0;

protected:
    ~PrintChecks() = default;
};

}  // namespace kolla
