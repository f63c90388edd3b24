#pragma once

#include <string>
#include <string_view>

#include "platform/host_files.h"

namespace kolla::platform {

// Names reach the file system upper-cased, but the host's names distinguish
// letter case. Each component of the path, separated by '/', is matched
// against its directory: an entry that equals it exactly wins; otherwise the
// entry that equals it when ASCII letters are compared without case, the
// first in byte order if several do; otherwise the component stays as given,
// and the open that follows reports what is missing.
std::string resolveName(HostFiles& host, std::string_view name);

}  // namespace kolla::platform
