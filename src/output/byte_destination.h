#pragma once

#include <string_view>

namespace kolla {

// Where a channel's bytes go when they are not drawn: each piece handed over
// is one write of the host, unbuffered. The checks come with every call, so
// that a destination that was closed or never opened fails as it would have
// when the channel was made.
class ByteDestination {
public:
    // Writes the bytes in one call; none writes nothing and checks only that
    // the destination exists.
    virtual void write(std::string_view bytes) = 0;
    // Raises what a write of some bytes would raise before any of them goes out.
    virtual void checkWritable() = 0;

protected:
    ~ByteDestination() = default;
};

}  // namespace kolla
