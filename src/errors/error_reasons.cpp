/*
 * Turns a raised error into the text shown for it. The reason table is expanded at compile time
 * from the shared list of codes, and errorLine falls back on it when the error carries no cause of
 * its own.
 */
#include "errors/error_reasons.h"

#include <algorithm>

#include "errors/run_time_codes.h"

namespace kolla {

namespace {

struct ReasonRow {
    std::uint8_t code;
    std::string_view reason;
};

#define KOLLA_REASON_ROW(number, name, reason) {(number), (reason)},
constexpr ReasonRow reasonTable[] = {KOLLA_RUN_TIME_CODES(KOLLA_REASON_ROW)};
#undef KOLLA_REASON_ROW

constexpr std::string_view otherReason = "run-time error";

}  // namespace

std::string_view reasonOf(std::uint8_t code)
{
    const auto* const row = std::ranges::find(reasonTable, code, &ReasonRow::code);
    return row == std::ranges::end(reasonTable) ? otherReason : row->reason;
}

std::string errorLine(const RunTimeError& error)
{
    // Code 53 with subject A.TXT and no cause gives "kolla: A.TXT: file not found (error 53)";
    // code 27 with LPT1: gives "kolla: LPT1: out of paper (error 27)".
    std::string line = "kolla: ";
    // A device name ends with a colon of its own, which serves as the
    // separator.
    if (error.subject)
        line.append(*error.subject).append(error.subject->ends_with(':') ? " " : ": ");
    line.append(error.cause.empty() ? reasonOf(error.code) : std::string_view{error.cause});
    line.append(" (error ").append(std::to_string(error.code)).append(")\n");
    return line;
}

}  // namespace kolla
