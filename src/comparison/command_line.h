#pragma once

// The one reader of the command line: what the user asked for, from the
// words after the program's name.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "errors/run_time_error.h"
#include "platform/host.h"
#include "strings/strings.h"

namespace kolla {

// The words after the program's name as the host hands them over.
struct Arguments {
    std::span<const std::string> words;
    // The first word that holds a character the names' code page lacks,
    // spelt with a question mark for each such character; a host that
    // hands names over as the bytes they are has none.
    std::optional<std::size_t> unspellable;
};

// A text about the program instead of a run.
enum class Information { help, version };

// A word that cannot be a name under the DOS rules: the run ends with this
// error before it shows anything.
struct NameRefused {
    RunTimeError error;
};

// An empty command tail: the banner alone.
struct BannerAlone {};

struct TwoNames {
    String first;
    String second;
    // The second name is the words after the first joined by blanks, which
    // the user may not have meant as one name.
    bool secondJoined = false;
};

// A command line that names no two files, such as one with a single name:
// the run ends with this error once its banner is shown.
struct NamesMissing {
    RunTimeError error;
};

// What the comparison run does after its banner.
using Comparison = std::variant<BannerAlone, TwoNames, NamesMissing>;

using Request = std::variant<Information, NameRefused, Comparison>;

// A first word of exactly "--help" or "--version", or the audience's own
// word for help ("/?" for Windows users), asks for that text whatever
// follows. Every other command line holds file names: its words are joined
// into the command tail, and a tail of exactly two words gives those two as
// the names (a host that splits its command line has kept a name with a
// blank whole only where the user quoted it); any other tail is split at
// its first blank, everything after it the second name.
Request readCommandLine(const Arguments& arguments, platform::Audience audience);

// A word such as "-h" or "-?" that other programs take as a request for
// help; here it is a file name like any other.
bool resemblesHelpRequest(std::string_view word);

// The command tail: the words joined in order with one blank between them,
// leading blanks removed. Raises 15 beyond maxStringLength.
String commandTail(std::span<const std::string> words);

}  // namespace kolla
