#pragma once

namespace kolla {

// The tests that the console makes at the start of every print item: a break
// request ends the program, a pending arithmetic fault is raised. Program
// control provides them; the console only calls them.
class PrintChecks {
public:
    virtual void checkBreak() = 0;
    virtual void checkPendingError() = 0;

protected:
    ~PrintChecks() = default;
};

}  // namespace kolla
