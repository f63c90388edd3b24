/*
 * Puts together a host from the fake's members and the test's substitutes and runs the program on
 * it; the members keep their state from one run to the next.
 */
#include "fakes/fake_host.h"

#include "app/program.h"

namespace kolla::testing {

ProgramResult FakeHost::run(const std::vector<std::string>& arguments, const Substitutes& instead)
{
    const platform::Host host{instead.files != nullptr ? *instead.files : files,
        instead.display != nullptr ? *instead.display : display, breakHooks,
        instead.clock != nullptr ? *instead.clock : clock, streams,
        instead.codeSet != nullptr ? *instead.codeSet : platform::codePage437CodeSet(), instead.audience};
    return runProgram(host, arguments);
}

}  // namespace kolla::testing
