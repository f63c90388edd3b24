// kolla on Windows: the library's run on the Windows host, ended the way the
// run decided.

#include <string>
#include <vector>

#include "control/program.h"
#include "control/run_time_error.h"
#include "platform/windows/command_line.h"
#include "platform/windows/console_keyboard.h"
#include "platform/windows/windows_host.h"

int main()
{
    const auto arguments = kolla::platform::commandLineArguments();
    if (!arguments) {
        // The DOS rules know only code page 437: no file has such a name.
        kolla::platform::writeErrorLine(
            L"kolla: " + arguments.error() + L": the name holds a character that code page 437 lacks (error 53)");
        return kolla::errors::fileNotFound;
    }
    kolla::ProgramResult result;
    {
        kolla::platform::WindowsHost host;
        result = kolla::runProgram(host.host(), *arguments);
    }
    if (result.endedByBreak)
        return kolla::platform::breakExitStatus();
    return result.exitCode;
}
