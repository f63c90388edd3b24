#pragma once

#include "platform/break_hooks.h"

namespace kolla::testing {

// Break requests arrive when a test says so, optionally after a number of
// checks, which lets a test place a Ctrl+C between two print items.
class FakeBreakHooks final : public platform::BreakHooks {
public:
    void install() override
    {
        ++installs;
        hooksInstalled = true;
        if (breakOnceInstalled)
            breakPending = true;
    }
    void remove() override
    {
        ++removals;
        hooksInstalled = false;
    }

    bool takeBreakRequest() override
    {
        if (breakAfterChecks > 0 && --breakAfterChecks == 0)
            breakPending = true;
        const bool pending = breakPending;
        breakPending = false;
        return pending;
    }

    bool hasBreakRequest() override { return breakPending; }

    void discardTypeAhead() override
    {
        ++discards;
        typeAhead = 0;
    }

    // A break request that becomes pending at the given check (1 = the next).
    void requestBreakAtCheck(int check) { breakAfterChecks = check; }

    // A request made as soon as the hooks are in, before the console is set up.
    bool breakOnceInstalled = false;
    bool hooksInstalled = false;
    bool breakPending = false;
    int breakAfterChecks = 0;
    int installs = 0;
    int removals = 0;
    int discards = 0;
    int typeAhead = 3;
};

}  // namespace kolla::testing
