#pragma once

#include <string>
#include <string_view>

namespace kolla::platform {

// The character set in which the host hands over the names that the user
// types, as code page 437 sees them.
class CodeSet {
public:
    // Added to the code point of a character that code page 437 lacks, so
    // that no such character equals a byte of the code page or another one.
    static constexpr char32_t lackingCharacter = 0x100;

    CodeSet() = default;
    CodeSet(const CodeSet&) = delete;
    CodeSet& operator=(const CodeSet&) = delete;
    virtual ~CodeSet() = default;

    // Each character of a text in the host's set as the code page 437 byte
    // that stands for it, or as lackingCharacter plus its code point. A byte
    // that is not valid in the host's set stands for itself, as the code
    // page 437 byte of that value: a name that a DOS program wrote, say.
    virtual std::u32string codePage437Characters(std::string_view text) const = 0;
};

// The set of a host whose names are code page 437 bytes already: every
// byte stands for itself.
const CodeSet& codePage437CodeSet();

}  // namespace kolla::platform
