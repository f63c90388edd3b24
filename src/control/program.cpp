#include "control/program.h"

#include "comparison/comparison_run.h"
#include "control/screen_first_files.h"
#include "files/file_table.h"
#include "output/console.h"

namespace kolla {

namespace {

// The components own their parts of the state for the whole process; the
// console and program control refer to each other, so they live side by side.
struct Program {
    Program(const platform::Host& host, std::span<const std::string> arguments)
        : hostFiles(host.files, console), files(hostFiles), console(host.display, host.clock, control),
          control(host.keyboard, console, files), comparison(control, console, files, arguments)
    {
    }

    ScreenFirstFiles hostFiles;
    FileTable files;
    Console console;
    ProgramControl control;
    ComparisonRun comparison;
};

}  // namespace

ProgramResult runProgram(const platform::Host& host, std::span<const std::string> arguments)
{
    Program program(host, arguments);
    return program.control.startUp([&program] { program.comparison.run(); });
}

}  // namespace kolla
