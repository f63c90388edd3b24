/*
 * Writes error lines, first breaking off an unfinished screen line when they share it.
 */
#include "app/standard_error_lines.h"

namespace kolla {

void StandardErrorLines::write(std::string_view line)
{
    if (!atLineStart_ && streams_.errorShowsOnScreen())
        streams_.writeError("\n");
    streams_.writeError(line);
    atLineStart_ = true;
}

}  // namespace kolla
