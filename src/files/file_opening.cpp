/*
 * Cuts a name at its first zero byte and resolves it to a host path.
 */
#include "files/file_opening.h"

#include <string_view>

#include "files/name_resolution.h"

namespace kolla {

std::string hostPath(platform::HostFiles& host, const platform::CodeSet& codeSet, const String& preferred,
    const String& prepared)
{
    // Upper-casing keeps every byte's place, so this position cuts the original spelling too; npos
    // leaves both whole.
    const std::size_t end = prepared.find('\0');
    return resolveName(host, codeSet, std::string_view{preferred}.substr(0, end),
        std::string_view{prepared}.substr(0, end));
}

}  // namespace kolla
