#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "app/forwarding_host_files.h"
#include "platform/host_files.h"

namespace kolla {

class Console;

// The host's files, with the screen shown before every call that may wait:
// each open and each read. An open or a read of a FIFO or a terminal may
// wait for its other end, and the file table cannot tell such a file from a
// disk file. A read comes once per block, so showing the screen before each
// one costs at most one terminal write per block, and a long stretch of
// agreeing lines never holds back what was drawn before it. Writes do not
// wait for the screen: the report file's bytes go out as they come.
class ScreenFirstFiles final : public platform::ForwardingHostFiles {
public:
    ScreenFirstFiles(platform::HostFiles& files, Console& console) : ForwardingHostFiles(files), console_(console) {}

    platform::HostResult<platform::FileHandle> openForReading(const std::string& path) override;
    platform::HostResult<platform::FileHandle> openForOutput(const std::string& path) override;
    platform::HostResult<platform::FileHandle> createNew(const std::string& path) override;
    platform::HostResult<std::size_t> read(platform::FileHandle handle, std::span<char> into) override;

private:
    Console& console_;
};

}  // namespace kolla
