// kolla on Windows: the library's run on the Windows host, ended the way the
// run decided.

#include "app/program.h"
#include "platform/windows/break_hooks_windows.h"
#include "platform/windows/command_line_windows.h"
#include "platform/windows/host_windows.h"

int main()
{
    const kolla::platform::CommandLineWords arguments = kolla::platform::commandLineArguments();
    kolla::ProgramResult result;
    {
        kolla::platform::WindowsHost host;
        result = kolla::runProgram(host.host(), kolla::Arguments{arguments.words, arguments.unspellable});
    }
    if (result.endedByBreak)
        return kolla::platform::breakExitStatus();
    return result.exitCode;
}
