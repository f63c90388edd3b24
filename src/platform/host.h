#pragma once

namespace kolla::platform {

class BreakHooks;
class Clock;
class Display;
class HostFiles;
class StandardStreams;

// Everything the program takes from its host. Each host folder assembles
// one from its own services; tests put in-memory fakes in its place.
struct Host {
    HostFiles& files;
    Display& display;
    BreakHooks& breakHooks;
    Clock& clock;
    StandardStreams& streams;
};

}  // namespace kolla::platform
