#pragma once

#include <string>
#include <string_view>

#include "platform/code_set.h"
#include "platform/host_files.h"

namespace kolla {

// Names reach the file system upper-cased, but the host's names distinguish
// letter case. The name comes in two spellings of one length that differ at
// most in the case of ASCII letters: the preferred one, such as the name as
// the user typed it, and the prepared one. Each component of the path,
// separated by '/', is matched against its directory: an entry spelt as the
// preferred component wins, then one spelt as the prepared component, then
// the entry that equals it without regard to the case of ASCII letters,
// both read as code page 437 from the host's character set, the first in
// byte order if several do; otherwise the preferred component stays, and
// the open that follows reports what is missing.
std::string resolveName(platform::HostFiles& host, const platform::CodeSet& codeSet, std::string_view preferred,
    std::string_view prepared);

}  // namespace kolla
