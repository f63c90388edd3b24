#pragma once

#include "platform/code_set.h"

namespace kolla::platform {

class BreakHooks;
class Clock;
class Display;
class HostFiles;
class StandardStreams;

// Whose habits the program's own words follow: the users of each system
// know their own manuals, their own way of asking for help and their own
// ways of testing an exit status.
enum class Audience { linuxUsers, windowsUsers };

// Everything the program takes from its host. Each host folder assembles
// one from its own services; tests put in-memory fakes in its place.
struct Host {
    HostFiles& files;
    Display& display;
    BreakHooks& breakHooks;
    Clock& clock;
    StandardStreams& streams;
    // The character set of the names typed, for what the program shows of
    // them; a host that hands them over in code page 437 keeps the default.
    const CodeSet& codeSet = codePage437CodeSet();
    Audience audience = Audience::linuxUsers;
};

}  // namespace kolla::platform
