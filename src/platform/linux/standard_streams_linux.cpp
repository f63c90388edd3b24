#include "platform/linux/standard_streams_linux.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cwchar>
#include <cwctype>
#include <string_view>

namespace kolla::platform {

LinuxStandardStreams::LinuxStandardStreams() : locale_(::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr)))
{
    if (locale_ == static_cast<locale_t>(nullptr))
        locale_ = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
}

LinuxStandardStreams::~LinuxStandardStreams()
{
    if (locale_ != static_cast<locale_t>(nullptr))
        ::freelocale(locale_);
}

ErrorCharacter LinuxStandardStreams::errorCharacterAt(std::string_view text)
{
    if (locale_ == static_cast<locale_t>(nullptr))
        return {};
    const locale_t previous = ::uselocale(locale_);
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
    ErrorCharacter found;
    // A zero byte is a character of its own; an incomplete one is none.
    if (length == 0)
        found = {1, true};
    else if (length <= text.size())
        found = {length, std::iswcntrl(static_cast<wint_t>(character)) != 0};
    ::uselocale(previous);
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
