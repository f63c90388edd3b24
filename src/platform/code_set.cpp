/*
 * Widens text byte by byte through one shared, stateless object, built on first use.
 */
#include "platform/code_set.h"

namespace kolla::platform {

namespace {

class CodePage437 final : public CodeSet {
public:
    std::u32string codePage437Characters(std::string_view text) const override
    {
        std::u32string characters;
        characters.reserve(text.size());
        // Without the unsigned cast, E1h would widen to a huge value where char is signed.
        for (const char byte : text)
            characters.push_back(static_cast<unsigned char>(byte));
        return characters;
    }
};

}  // namespace

const CodeSet& codePage437CodeSet()
{
    static const CodePage437 codeSet;
    return codeSet;
}

}  // namespace kolla::platform
