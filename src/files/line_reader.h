#pragma once

#include <cstdint>

#include "platform/host_files.h"
#include "strings/strings.h"

namespace kolla {

struct FileRecord;

// Reads the lines of input files: a line ends at a carriage return, with one
// line feed directly after it belonging to the line end in a disk file; the
// byte 1Ah ends a disk file's data; every other byte is line content. A disk
// file is read through its buffer, a character device one byte per call.
// Each record notes whether the bytes taken held a line feed and whether
// they held a carriage return, so that a file written with other line rules
// can be pointed out.
class LineReader {
public:
    explicit LineReader(platform::HostFiles& host) : host_(host) {}

    // Whether no further data can be read: 54 for the keyboard and for an
    // output file. A disk file is looked at anew, which may read its next block.
    bool atEnd(FileRecord& record);
    // The next line without its line end into a string of the caller's,
    // whose room is used again, left empty when the read fails: 54 for an
    // output file or the keyboard, 62 when no byte is left, 15 past the
    // string limit.
    void readLine(FileRecord& record, String& line);
    // Skips the lines that two input disk files agree on from where both
    // stand, as far as their buffers reach, and gives their number. The
    // lines are equal, so comparing them one by one would report none; the
    // first file is not at its end afterwards. 0 when either record is not
    // a disk file open for input, when both are the same, or when the next
    // lines may differ. It belongs with the reader because it consumes lines
    // by the reader's own rules, only faster.
    std::uint64_t skipAgreeingLines(FileRecord& first, FileRecord& second);

private:
    bool peekAtEnd(FileRecord& record);
    void readDiskLine(FileRecord& record, String& into);
    void readDeviceLine(FileRecord& record, String& into);

    platform::HostFiles& host_;
};

}  // namespace kolla
