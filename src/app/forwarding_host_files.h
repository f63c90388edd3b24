/*
 * Implements the host file interface by handing arguments and results through unchanged to one
 * wrapped object. A derived class overrides a call, does its own work there, and reaches the
 * wrapped files by calling this class's version by its qualified name. Nothing is kept here beyond
 * the reference, so handles and errors are those of the wrapped object.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/host_files.h"

namespace kolla::platform {

// Host files that pass every call on to other host files, so that a
// wrapper overrides only the calls it changes.
class ForwardingHostFiles : public HostFiles {
public:
    // Keeps a reference, not a copy: the wrapped files must outlive this object.
    explicit ForwardingHostFiles(HostFiles& files) : files_(files) {}

    std::size_t longestPath() const override { return files_.longestPath(); }
    HostResult<void> forEachEntry(const std::string& directory,
        const std::function<void(std::string_view)>& visit) override
    {
        return files_.forEachEntry(directory, visit);
    }
    HostResult<FileHandle> openForReading(const std::string& path) override { return files_.openForReading(path); }
    HostResult<FileHandle> openForOutput(const std::string& path) override { return files_.openForOutput(path); }
    HostResult<FileHandle> createNew(const std::string& path) override { return files_.createNew(path); }
    HostResult<void> lockExclusively(FileHandle handle) override { return files_.lockExclusively(handle); }
    HostResult<FileStatus> status(FileHandle handle) override { return files_.status(handle); }
    HostResult<FileStatus> statusOfName(const std::string& path) override { return files_.statusOfName(path); }
    HostResult<std::uint16_t> deviceInformation(FileHandle handle) override { return files_.deviceInformation(handle); }
    HostResult<void> setRawMode(FileHandle handle) override { return files_.setRawMode(handle); }
    HostResult<void> seek(FileHandle handle, std::uint64_t position) override { return files_.seek(handle, position); }
    HostResult<std::size_t> read(FileHandle handle, std::span<char> into) override { return files_.read(handle, into); }
    HostResult<std::size_t> write(FileHandle handle, std::string_view bytes) override
    {
        return files_.write(handle, bytes);
    }
    HostResult<void> setEndOfFile(FileHandle handle) override { return files_.setEndOfFile(handle); }
    HostResult<void> close(FileHandle handle) override { return files_.close(handle); }

protected:
    // Protected, so that outside code can neither delete through a pointer to this class nor
    // declare a plain object of it; it exists only as the base part of a derived class.
    ~ForwardingHostFiles() = default;

private:
    // Not owned. As a reference it cannot be rebound, which also rules out assigning one wrapper
    // to another.
    HostFiles& files_;
};

}  // namespace kolla::platform
