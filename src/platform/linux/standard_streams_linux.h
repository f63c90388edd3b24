#pragma once

#include "platform/standard_streams.h"

namespace kolla::platform {

// Descriptors 1 and 2 as the process got them. The screen is drawn on the
// controlling terminal while the process is in its foreground, so standard
// error shows on the screen exactly when descriptor 2 is that terminal and
// the process is in its foreground.
class LinuxStandardStreams final : public StandardStreams {
public:
    bool writeOutput(std::string_view text) override;
    void writeError(std::string_view text) override;
    bool errorShowsOnScreen() override;
};

}  // namespace kolla::platform
