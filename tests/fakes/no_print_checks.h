#pragma once

#include "output/print_checks.h"

namespace kolla::testing {

// Print checks that never find a break request or a pending fault: a
// console drawn on without program control behind it.
class NoPrintChecks final : public PrintChecks {
public:
    void checkBreak() override {}
    void checkPendingError() override {}
    bool breakRequested() override { return false; }
};

}  // namespace kolla::testing
