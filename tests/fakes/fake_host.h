#pragma once

#include <string>
#include <vector>

#include "control/program_result.h"
#include "fakes/fake_break_hooks.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_display.h"
#include "fakes/fake_host_files.h"
#include "fakes/fake_standard_streams.h"
#include "platform/host.h"

namespace kolla::testing {

// What a run of a FakeHost takes in place of the host's own fakes; each
// left empty is the fake's.
struct Substitutes {
    platform::HostFiles* files = nullptr;
    platform::Display* display = nullptr;
    platform::Clock* clock = nullptr;
    // The character set of the names typed.
    const platform::CodeSet* codeSet = nullptr;
    // Whose words the host speaks.
    platform::Audience audience = platform::Audience::linuxUsers;
};

// The host of a whole run made of the five fakes. A test that needs one
// host facility of its own (files that note each call, a real display)
// puts it in place of that fake for the run.
struct FakeHost {
    FakeHost() = default;
    // The screen's size and the cell where the shell's prompt left the cursor.
    FakeHost(platform::ScreenSize size, platform::CellPosition cursor) : display(size, cursor) {}

    // One run of the program with these words after its name.
    ProgramResult run(const std::vector<std::string>& arguments, const Substitutes& instead = {});

    FakeHostFiles files;
    FakeDisplay display;
    FakeBreakHooks breakHooks;
    FakeClock clock;
    FakeStandardStreams streams;
};

}  // namespace kolla::testing
