#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code_page/code_page_437.h"
#include "platform/code_set.h"

namespace kolla::testing {

// A host character set in which a few byte sequences spell one character
// each; every other byte is taken as not valid in the set and stands for
// itself.
class FakeCodeSet final : public platform::CodeSet {
public:
    struct Spelling {
        std::string bytes;
        char32_t character;
    };

    explicit FakeCodeSet(std::vector<Spelling> spellings) : spellings_(std::move(spellings)) {}

    std::u32string codePage437Characters(std::string_view text) const override
    {
        std::u32string characters;
        while (!text.empty()) {
            char32_t next = static_cast<unsigned char>(text.front());
            std::size_t length = 1;
            for (const Spelling& spelling : spellings_) {
                if (text.starts_with(spelling.bytes)) {
                    const auto byte = code_page::codePage437ByteOf(spelling.character);
                    next = byte ? *byte : lackingCharacter + spelling.character;
                    length = spelling.bytes.size();
                    break;
                }
            }
            characters.push_back(next);
            text.remove_prefix(length);
        }
        return characters;
    }

private:
    std::vector<Spelling> spellings_;
};

}  // namespace kolla::testing
