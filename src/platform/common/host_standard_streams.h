#pragma once

#include <cstdint>
#include <string_view>

#include "platform/standard_streams.h"

namespace kolla::platform {

enum class StandardStream : std::uint8_t { output, error };

// Standard output and standard error over one host's call that writes a
// whole text to either.
class HostStandardStreams : public StandardStreams {
public:
    bool writeOutput(std::string_view text) final { return writeAll(StandardStream::output, text); }
    void writeError(std::string_view text) final { static_cast<void>(writeAll(StandardStream::error, text)); }

protected:
    ~HostStandardStreams() = default;

    // Writes all of text; false when that failed.
    virtual bool writeAll(StandardStream stream, std::string_view text) = 0;
};

}  // namespace kolla::platform
