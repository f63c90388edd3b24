#pragma once

#include <string_view>

namespace kolla::platform {

// The process's standard output and standard error. The screen never goes
// through them: they carry only what scripts read.
class StandardStreams {
public:
    // Writes all of text to standard output; false when that failed.
    virtual bool writeOutput(std::string_view text) = 0;
    // Writes text to standard error; a failure is not reported anywhere.
    virtual void writeError(std::string_view text) = 0;
    // True when standard error shows on the terminal that the screen is
    // drawn on, so that a line written there would stand among the screen's.
    virtual bool errorShowsOnScreen() = 0;

protected:
    ~StandardStreams() = default;
};

}  // namespace kolla::platform
