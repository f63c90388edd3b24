#pragma once

#include <locale.h>

#include "platform/common/host_standard_streams.h"

namespace kolla::platform {

// Descriptors 1 and 2 as the process got them. The screen is drawn on the
// controlling terminal while the process is in its foreground, so standard
// error shows on the screen exactly when descriptor 2 is that terminal and
// the process is in its foreground.
// Its reader takes bytes by the character set of the locale, as the
// environment names it, UTF-8 by its strict rule.
class LinuxStandardStreams final : public HostStandardStreams {
public:
    LinuxStandardStreams();
    ~LinuxStandardStreams();
    LinuxStandardStreams(const LinuxStandardStreams&) = delete;
    LinuxStandardStreams& operator=(const LinuxStandardStreams&) = delete;

    bool errorShowsOnScreen() override;
    ErrorCharacter errorCharacterAt(std::string_view text) override;

private:
    bool writeAll(StandardStream stream, std::string_view text) override;

    // The locale's character classes; the C locale's when it has none.
    locale_t locale_;
    bool utf8_ = false;
};

}  // namespace kolla::platform
