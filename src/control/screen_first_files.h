#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/host_files.h"

namespace kolla {

class Console;

// The host's files, with the screen shown before every read. A read of a
// pipe or a terminal may wait for its writer, and the file table cannot
// tell such a file from a disk file; a read comes once per block, so
// showing the screen before each one costs at most one terminal write per
// block, and a long stretch of agreeing lines never holds back what was
// drawn before it. Writes do not wait for the screen: the report file's
// bytes go out as they come.
class ScreenFirstFiles final : public platform::HostFiles {
public:
    ScreenFirstFiles(platform::HostFiles& files, Console& console) : files_(files), console_(console) {}

    std::size_t longestPath() const override { return files_.longestPath(); }
    platform::HostResult<void> forEachEntry(const std::string& directory,
        const std::function<void(std::string_view)>& visit) override
    {
        return files_.forEachEntry(directory, visit);
    }
    platform::HostResult<platform::FileHandle> openForReading(const std::string& path) override
    {
        return files_.openForReading(path);
    }
    platform::HostResult<platform::FileHandle> openForOutput(const std::string& path) override
    {
        return files_.openForOutput(path);
    }
    platform::HostResult<platform::FileHandle> createNew(const std::string& path) override
    {
        return files_.createNew(path);
    }
    platform::HostResult<void> lockExclusively(platform::FileHandle handle) override
    {
        return files_.lockExclusively(handle);
    }
    platform::HostResult<platform::FileStatus> status(platform::FileHandle handle) override
    {
        return files_.status(handle);
    }
    platform::HostResult<std::uint16_t> deviceInformation(platform::FileHandle handle) override
    {
        return files_.deviceInformation(handle);
    }
    platform::HostResult<void> setRawMode(platform::FileHandle handle) override { return files_.setRawMode(handle); }
    platform::HostResult<void> seek(platform::FileHandle handle, std::uint64_t position) override
    {
        return files_.seek(handle, position);
    }
    platform::HostResult<std::size_t> read(platform::FileHandle handle, std::span<char> into) override;
    platform::HostResult<std::size_t> write(platform::FileHandle handle, std::string_view bytes) override
    {
        return files_.write(handle, bytes);
    }
    platform::HostResult<void> setEndOfFile(platform::FileHandle handle) override
    {
        return files_.setEndOfFile(handle);
    }
    platform::HostResult<void> close(platform::FileHandle handle) override { return files_.close(handle); }

private:
    platform::HostFiles& files_;
    Console& console_;
};

}  // namespace kolla
