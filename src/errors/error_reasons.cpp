#include "errors/error_reasons.h"

#include <algorithm>

namespace kolla {

namespace {

struct ReasonRow {
    std::uint8_t code;
    std::string_view reason;
};

// Every code that a service or a host error can end the run with.
constexpr ReasonRow reasonTable[] = {
    {5, "illegal function call"},
    {6, "overflow"},
    {7, "out of memory"},
    {11, "division by zero"},
    {14, "out of string space"},
    {15, "string too long"},
    {27, "out of paper"},
    {51, "internal error"},
    {52, "bad file number"},
    {53, "file not found"},
    {54, "bad file mode"},
    {55, "file already open"},
    {57, "device I/O error"},
    {61, "disk full"},
    {62, "input past end of file"},
    {64, "bad file name"},
    {67, "too many files"},
    {68, "device unavailable"},
    {70, "write-protected or locked"},
    {71, "device not ready"},
    {72, "disk media error"},
    {74, "not the same device"},
    {75, "access denied"},
    {76, "path not found"},
    {241, "internal error: memory damaged"},
    {242, "internal error: list of open files damaged"},
    {244, "feature unavailable"},
};

constexpr std::string_view otherReason = "run-time error";

}  // namespace

std::string_view reasonOf(std::uint8_t code)
{
    const auto* const row = std::ranges::find(reasonTable, code, &ReasonRow::code);
    return row == std::ranges::end(reasonTable) ? otherReason : row->reason;
}

std::string errorLine(const RunTimeError& error)
{
    std::string line = "kolla: ";
    if (!error.subject.empty())
        line.append(error.subject).append(": ");
    line.append(error.cause.empty() ? reasonOf(error.code) : std::string_view{error.cause});
    line.append(" (error ").append(std::to_string(error.code)).append(")\n");
    return line;
}

}  // namespace kolla
