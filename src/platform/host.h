#pragma once

namespace kolla::platform {

class Clock;
class Display;
class HostFiles;
class Keyboard;
class StandardStreams;

// Everything the program takes from its host. The Linux implementation is
// LinuxHost; tests put in-memory fakes in its place.
struct Host {
    HostFiles& files;
    Display& display;
    Keyboard& keyboard;
    Clock& clock;
    StandardStreams& streams;
};

}  // namespace kolla::platform
