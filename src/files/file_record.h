#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "errors/run_time_error.h"
#include "files/file_table.h"
#include "files/input_buffer.h"
#include "platform/host_files.h"

namespace kolla {

enum class FileKind { diskFile, characterDevice, keyboard };

// The line ends among the bytes that the line reader took from a file.
struct LineEndsSeen {
    bool lineFeed = false;
    bool carriageReturn = false;
};

struct FileRecord {
    FileNumber number = 0;
    platform::FileHandle handle = -1;
    FileKind kind = FileKind::diskFile;
    bool forOutput = false;
    // The word the host gave for the handle at opening.
    std::uint16_t deviceInformation = 0;
    // Disk files opened for input only.
    std::optional<InputBuffer> buffer;
    // The name that an error about the file concerns, for the message.
    std::string subject;
    // Which file an input disk file is, so that it never becomes an output.
    std::optional<platform::FileStatus> inputIdentity;
    LineEndsSeen lineEnds;
};

// The record's device information word, asked anew; a failure concerns the file.
std::uint16_t askDeviceInformation(platform::HostFiles& host, const FileRecord& record);

// An error raised while working on a file concerns that file, unless it
// names what it concerns already.
inline void nameSubject(RunTimeError& error, const std::string& subject)
{
    if (!error.subject)
        error.subject = subject;
}

}  // namespace kolla
