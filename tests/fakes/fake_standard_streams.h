#pragma once

#include <string>
#include <string_view>

#include "platform/standard_streams.h"

namespace kolla::testing {

// Standard output and standard error kept as strings. Standard error shows
// on the screen unless a test redirects it.
class FakeStandardStreams final : public platform::StandardStreams {
public:
    bool writeOutput(std::string_view text) override
    {
        if (outputFails)
            return false;
        output += text;
        return true;
    }
    void writeError(std::string_view text) override { error += text; }
    bool errorShowsOnScreen() override { return errorOnScreen; }

    std::string output;
    std::string error;
    bool errorOnScreen = true;
    bool outputFails = false;
};

}  // namespace kolla::testing
