/*
 * Writes the program's value types as short phrases for failing assertions, each overload in the
 * namespace where argument-dependent lookup finds it. A program result prints its error through
 * the overload for errors.
 */
#include "support/value_printers.h"

#include "support/bytes.h"

namespace kolla {

void PrintTo(const RunTimeError& error, std::ostream* stream)
{
    *stream << "error " << int{error.code} << " at " << error.location;
    // The subject goes through quotedBytes, so bytes outside printable ASCII show as escapes; the
    // cause is written as it is.
    if (error.subject)
        *stream << ", subject " << testing::quotedBytes(*error.subject);
    if (!error.cause.empty())
        *stream << ", cause \"" << error.cause << '"';
}

void PrintTo(const ProgramResult& result, std::ostream* stream)
{
    *stream << "exit code " << result.exitCode << (result.endedByBreak ? ", ended by a break" : "");
    if (result.error) {
        *stream << ", ";
        PrintTo(*result.error, stream);
    }
}

}  // namespace kolla

namespace kolla::platform {

void PrintTo(CellPosition position, std::ostream* stream)
{
    *stream << "row " << position.row << ", column " << position.column;
}

void PrintTo(ScreenSize size, std::ostream* stream)
{
    *stream << size.rows << " rows x " << size.columns << " columns";
}

void PrintTo(CursorShape shape, std::ostream* stream)
{
    *stream << (shape.visible ? "visible" : "hidden") << ", lines 0x" << std::hex << shape.lines << std::dec;
}

// The int conversions print numbers instead of raw characters: 'A' with attribute 7 gives
// "character 0x41, attribute 0x7". std::hex sticks to the stream, hence std::dec at the end.
void PrintTo(screen::Cell cell, std::ostream* stream)
{
    *stream << "character 0x" << std::hex << int{cell.character} << ", attribute 0x" << int{cell.attribute} << std::dec;
}

void PrintTo(const SystemError& error, std::ostream* stream)
{
    *stream << error.call << " failed: host error " << error.hostError << ", DOS error " << error.dosError;
}

}  // namespace kolla::platform
