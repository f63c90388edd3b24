/*
 * Gathers the fakes into a platform::Host and hands it to runProgram with the test's words. An
 * overload that takes a replacement passes it in the place of the matching fake, so whatever the
 * test set up in that fake has no part in the run.
 */
#include "fakes/fake_host.h"

#include "app/program.h"

namespace kolla::testing {

ProgramResult FakeHost::run(const std::vector<std::string>& arguments)
{
    return runProgram(platform::Host{files, display, breakHooks, clock, streams}, arguments);
}

ProgramResult FakeHost::run(const std::vector<std::string>& arguments, platform::HostFiles& filesInstead)
{
    return runProgram(platform::Host{filesInstead, display, breakHooks, clock, streams}, arguments);
}

ProgramResult FakeHost::run(const std::vector<std::string>& arguments, platform::Display& displayInstead)
{
    return runProgram(platform::Host{files, displayInstead, breakHooks, clock, streams}, arguments);
}

ProgramResult FakeHost::run(const std::vector<std::string>& arguments, platform::Clock& clockInstead)
{
    return runProgram(platform::Host{files, display, breakHooks, clockInstead, streams}, arguments);
}

ProgramResult FakeHost::run(const std::vector<std::string>& arguments, const platform::CodeSet& codeSet)
{
    // The code set is the last initialiser; the other overloads leave it to its default.
    return runProgram(platform::Host{files, display, breakHooks, clock, streams, codeSet}, arguments);
}

}  // namespace kolla::testing
