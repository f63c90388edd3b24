#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "errors/run_time_error.h"
#include "platform/host.h"
#include "platform/standard_streams.h"
#include "strings/quoted_name.h"

namespace kolla {

// What the command line tells about the names in an error line.
struct CommandLineNotes {
    // The second name, where the words after the first were joined into it.
    std::optional<std::string> joinedName;
    // The command line named no two files and one of its words resembles
    // a request for help.
    bool helpWordWithoutNames = false;
};

// Lines for the user on standard error after the run has given the screen
// back. Where standard error shows on the screen's terminal, each line
// stands on a row of its own below what the run drew: a line break comes
// first when the cursor is not in column 1, and the cells drawn stay as
// they are. Elsewhere the lines go out as they are.
class StandardErrorLines {
public:
    StandardErrorLines(platform::StandardStreams& streams, bool cursorAtLineStart, platform::Audience audience)
        : streams_(streams), atLineStart_(cursorAtLineStart), audience_(audience)
    {
    }

    // Writes one line, its line feed included.
    void write(std::string_view line);
    // Writes the line that tells why the run ended, the name in it quoted
    // where the reader could not show it as it is. A joined second name is
    // quoted as one name and said to be joined; a name that resembles a
    // request for help points to the help.
    void writeError(RunTimeError error, const CommandLineNotes& notes = {});
    // A name as it can stand in a line here.
    std::string quoted(std::string_view name) { return quotedName(name, streams_); }

private:
    platform::StandardStreams& streams_;
    bool atLineStart_;
    platform::Audience audience_;
};

}  // namespace kolla
