/*
 * Flushes the console, then calls the base class version with the same arguments and returns its
 * result unchanged.
 */
#include "app/screen_first_files.h"

#include "output/console.h"

namespace kolla {

platform::HostResult<platform::FileHandle> ScreenFirstFiles::openForReading(const std::string& path)
{
    console_.flush();
    return ForwardingHostFiles::openForReading(path);
}

platform::HostResult<platform::FileHandle> ScreenFirstFiles::openForOutput(const std::string& path)
{
    console_.flush();
    return ForwardingHostFiles::openForOutput(path);
}

platform::HostResult<platform::FileHandle> ScreenFirstFiles::createNew(const std::string& path)
{
    console_.flush();
    return ForwardingHostFiles::createNew(path);
}

platform::HostResult<std::size_t> ScreenFirstFiles::read(platform::FileHandle handle, std::span<char> into)
{
    // The flush must come first: after the read, earlier output would have stayed unseen for as
    // long as the read waited.
    console_.flush();
    return ForwardingHostFiles::read(handle, into);
}

}  // namespace kolla
