#pragma once

#include <cstddef>
#include <memory>

#include "files/file_table.h"
#include "platform/host_files.h"
#include "strings/strings.h"

namespace kolla {

// The record of an input file opened under number: the reserved device
// names are decided first (the keyboard opens without the host, an
// output-only device such as a printer is refused with 54, a serial port
// with 244); otherwise the host opens the file for reading. A character
// device is switched to raw input; a disk file gets its buffer of blockSize
// bytes, filled at once.
// name is the name as typed, in the host's character set, prepared the name
// as every open hands it on.
std::unique_ptr<FileRecord> openInputFile(platform::HostFiles& host, const platform::CodeSet& codeSet,
    FileNumber number, const String& name, const String& prepared, std::size_t blockSize);

}  // namespace kolla
