#pragma once

#include <cstddef>
#include <string_view>

namespace kolla::platform {

// A character as the reader of standard error takes it: its length in
// bytes, 0 when the bytes there are no character of the reader's set by its
// strict rule, and whether it is a control or holds a byte that a terminal
// acts on instead of showing (80h to 9Fh in a set other than UTF-8).
struct ErrorCharacter {
    std::size_t length = 0;
    bool control = false;

    friend bool operator==(const ErrorCharacter&, const ErrorCharacter&) = default;
};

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
    // The character that text, not empty, starts with, as the reader of
    // standard error takes it.
    virtual ErrorCharacter errorCharacterAt(std::string_view text) = 0;

protected:
    ~StandardStreams() = default;
};

}  // namespace kolla::platform
