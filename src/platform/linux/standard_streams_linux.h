#pragma once

#include "platform/host_standard_streams.h"

namespace kolla::platform {

// Descriptors 1 and 2 as the process got them. The screen is drawn on the
// controlling terminal while the process is in its foreground, so standard
// error shows on the screen exactly when descriptor 2 is that terminal and
// the process is in its foreground.
class LinuxStandardStreams final : public HostStandardStreams {
public:
    bool errorShowsOnScreen() override;

private:
    bool writeAll(StandardStream stream, std::string_view text) override;
};

}  // namespace kolla::platform
