#pragma once

#include "platform/common/host_standard_streams.h"

namespace kolla::platform {

class ConsoleDisplay;

// The standard handles as the process got them. The program's text is code
// page 437 bytes: a console is given it as UTF-16, so that it shows alike
// whatever the console's code page; a file or pipe gets the bytes as they
// are, as from a DOS program. A process has at most one console, so
// standard error shows on the screen exactly when it is a console and the
// screen is shown.
class WindowsStandardStreams final : public HostStandardStreams {
public:
    explicit WindowsStandardStreams(ConsoleDisplay& display) : display_(display) {}

    bool errorShowsOnScreen() override;
    // Every byte is a character of code page 437; those below 20h and 7Fh
    // are controls in a file or pipe.
    ErrorCharacter errorCharacterAt(std::string_view text) override;

private:
    bool writeAll(StandardStream stream, std::string_view text) override;

    ConsoleDisplay& display_;
};

}  // namespace kolla::platform
