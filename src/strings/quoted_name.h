#pragma once

#include <string>
#include <string_view>

#include "platform/standard_streams.h"

namespace kolla {

// A name as it can stand in a line on standard error: pasted into a POSIX
// shell in the same locale, the text is the name's bytes again, and it holds
// no byte that a terminal acts on.
//
// A name of letters, digits and . - _ / : + , @ % only, and of characters
// beyond ASCII that the reader shows, stays as it is; the empty name is ''.
// A name that holds other bytes that the reader shows goes between single
// quotes, inside which every shell takes every byte as it is, also the
// backslash that is the second byte of a character in sets such as Big5:
// 'my file'\''s.txt'. A name that holds a control, a character with a byte
// that a terminal acts on, or bytes of no character of the reader's set is
// quoted as $'...': the characters that the reader shows as they are, a
// quote and a backslash escaped, and every byte of the others as an escape,
// also of a character of several bytes one of which is below 80h, so that
// no character is ever split: $'\033[2Jx.txt', $'\245\134\001.txt'.
std::string quotedName(std::string_view name, platform::StandardStreams& reader);

}  // namespace kolla
