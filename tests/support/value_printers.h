#pragma once

// How failing assertions show the program's own value types: by their
// fields, instead of as a dump of their object bytes. Declared next to the
// types' namespaces, where GoogleTest looks for them.

#include <ostream>

#include "control/program_control.h"
#include "errors/run_time_error.h"
#include "platform/display.h"
#include "platform/host_files.h"
#include "screen/cell_grid.h"

namespace kolla {
void PrintTo(const RunTimeError& error, std::ostream* stream);
void PrintTo(const ProgramResult& result, std::ostream* stream);
}  // namespace kolla

namespace kolla::platform {
void PrintTo(CellPosition position, std::ostream* stream);
void PrintTo(ScreenSize size, std::ostream* stream);
void PrintTo(CursorShape shape, std::ostream* stream);
void PrintTo(screen::Cell cell, std::ostream* stream);
void PrintTo(const SystemError& error, std::ostream* stream);
}  // namespace kolla::platform
