#include "platform/linux/standard_streams_linux.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string_view>

namespace kolla::platform {

namespace {

// The length of the character of UTF-8 that text starts with, 0 when none
// does. The C library's reader also takes the forms of five and six bytes
// and those above U+10FFFF that UTF-8 once had; no terminal shows them as
// one character, and some act on a byte 9Bh among them.
std::size_t strictUtf8Length(std::string_view text)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The second byte's range rules out the long forms, the surrogates and
    // what lies above U+10FFFF.
    unsigned low = 0x80;
    unsigned high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : low;
        high = lead == 0xed ? 0x9f : high;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : low;
        high = lead == 0xf4 ? 0x8f : high;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t index = 2; index < length; ++index) {
        if (byte(index) < 0x80 || byte(index) > 0xbf)
            return 0;
    }
    return length;
}

}  // namespace

LinuxStandardStreams::LinuxStandardStreams() : locale_(::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr)))
{
    if (locale_ == static_cast<locale_t>(nullptr))
        locale_ = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    if (locale_ != static_cast<locale_t>(nullptr))
        utf8_ = std::string_view{::nl_langinfo_l(CODESET, locale_)} == "UTF-8";
}

LinuxStandardStreams::~LinuxStandardStreams()
{
    if (locale_ != static_cast<locale_t>(nullptr))
        ::freelocale(locale_);
}

ErrorCharacter LinuxStandardStreams::errorCharacterAt(std::string_view text)
{
    // A byte below 80h that starts a character is that ASCII character in
    // every set that a locale can have. C0 controls and DEL act on every
    // terminal, also where the set spells a letter with one, as TCVN5712-1
    // does.
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80)
        return {1, lead < 0x20 || lead == 0x7f};
    if (locale_ == static_cast<locale_t>(nullptr))
        return {};
    std::size_t longest = text.size();
    if (utf8_) {
        longest = strictUtf8Length(text);
        if (longest == 0)
            return {};
    }
    const locale_t previous = ::uselocale(locale_);
    longest = std::min<std::size_t>(longest, MB_CUR_MAX);
    ErrorCharacter found;
    // The shortest run of bytes that makes a character: the C library's
    // reader of a set that joins a letter with an accent after it looks at
    // the byte beyond and counts it in.
    for (std::size_t length = 1; length <= longest; ++length) {
        std::mbstate_t state{};
        wchar_t character = 0;
        const std::size_t read = std::mbrtowc(&character, text.data(), length, &state);
        if (read == static_cast<std::size_t>(-2))
            continue;
        // Such a reader keeps a letter that may take an accent in the state
        // and gives no character for it yet.
        if (read == length)
            found = {length, character != 0 && std::iswcntrl(static_cast<wint_t>(character)) != 0};
        break;
    }
    ::uselocale(previous);
    // To a terminal that does not read UTF-8 the bytes 80h to 9Fh are C1
    // controls, also where the locale's set makes them part of a character.
    if (!utf8_) {
        for (const char byte : text.substr(0, found.length)) {
            const auto value = static_cast<unsigned char>(byte);
            found.control = found.control || (value >= 0x80 && value < 0xa0);
        }
    }
    return found;
}

bool LinuxStandardStreams::writeAll(StandardStream stream, std::string_view text)
{
    const int descriptor = stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool LinuxStandardStreams::errorShowsOnScreen()
{
    // The kernel tells a terminal's foreground process group only to a
    // process whose controlling terminal it is, and fails for any other
    // descriptor: equal to our own group, descriptor 2 is the terminal that
    // /dev/tty stands for and we are in its foreground, as the screen needs.
    // Device numbers cannot tell, as /dev/tty has a number of its own.
    return ::tcgetpgrp(STDERR_FILENO) == ::getpgrp();
}

}  // namespace kolla::platform
