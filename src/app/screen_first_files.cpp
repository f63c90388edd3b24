/*
 * Flushes the console, then passes the read on and returns its result unchanged.
 */
#include "app/screen_first_files.h"

#include "output/console.h"

namespace kolla {

platform::HostResult<std::size_t> ScreenFirstFiles::read(platform::FileHandle handle, std::span<char> into)
{
    console_.flush();
    return ForwardingHostFiles::read(handle, into);
}

}  // namespace kolla
