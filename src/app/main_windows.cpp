// kolla on Windows: the library's run on the Windows host, ended the way the
// run decided.

#include <string>
#include <vector>

#include "app/program.h"
#include "app/standard_error_lines.h"
#include "errors/run_time_error.h"
#include "platform/windows/break_hooks_windows.h"
#include "platform/windows/command_line.h"
#include "platform/windows/host_windows.h"

int main()
{
    const auto arguments = kolla::platform::commandLineArguments();
    kolla::ProgramResult result;
    {
        kolla::platform::WindowsHost host;
        if (arguments) {
            result = kolla::runProgram(host.host(), *arguments);
        } else {
            // The DOS rules know only code page 437: no file has such a name.
            const kolla::RunTimeError failure{kolla::errors::fileNotFound, 0, arguments.error(),
                "the name holds a character that code page 437 lacks"};
            kolla::StandardErrorLines(host.host().streams, true).writeError(failure);
            result = kolla::resultOf(failure);
        }
    }
    if (result.endedByBreak)
        return kolla::platform::breakExitStatus();
    return result.exitCode;
}
