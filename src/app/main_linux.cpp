// kolla: compares two text files line by line. All logic is in the library;
// this file only connects it to the Linux host and ends the process the way
// the run decided.

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/linux/break_hooks_linux.h"
#include "platform/linux/host_linux.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    kolla::ProgramResult result;
    {
        kolla::platform::LinuxHost host;
        result = kolla::runProgram(host.host(), arguments);
    }
    if (result.endedByBreak)
        kolla::platform::endProcessByInterrupt();
    return result.exitCode;
}
