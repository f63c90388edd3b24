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

// The host of a whole run made of the five fakes. A test that needs one
// host facility of its own (files that note each call, a real display)
// puts it in place of that fake for the run.
struct FakeHost {
    FakeHost() = default;
    // The screen's size and the cell where the shell's prompt left the cursor.
    FakeHost(platform::ScreenSize size, platform::CellPosition cursor) : display(size, cursor) {}

    // One run of the program with these words after its name.
    ProgramResult run(const std::vector<std::string>& arguments);
    ProgramResult run(const std::vector<std::string>& arguments, platform::HostFiles& filesInstead);
    ProgramResult run(const std::vector<std::string>& arguments, platform::Display& displayInstead);
    ProgramResult run(const std::vector<std::string>& arguments, platform::Clock& clockInstead);
    // With the names typed in a character set of the test's.
    ProgramResult run(const std::vector<std::string>& arguments, const platform::CodeSet& codeSet);

    FakeHostFiles files;
    FakeDisplay display;
    FakeBreakHooks breakHooks;
    FakeClock clock;
    FakeStandardStreams streams;
};

}  // namespace kolla::testing
