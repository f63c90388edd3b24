#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "strings/strings.h"

namespace kolla {

using FileNumber = std::int16_t;

struct FileRecord;

// The open files of the program, the newest in front, each under the
// number its caller chose. Input files are read line by line: a line ends
// at a carriage return, with one line feed directly after it belonging to
// the line end in a disk file, and the byte 1Ah ends a disk file's data.
// Every failure is raised as a run-time error.
class FileTable {
public:
    explicit FileTable(platform::HostFiles& host);
    // Reads input files in blocks of blockSize bytes (at least 1) instead
    // of the host's; what a caller sees does not change.
    FileTable(platform::HostFiles& host, std::size_t blockSize);
    // Hands back to the host whatever is still open, as the end of the
    // process would.
    ~FileTable();
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;

    void openInput(FileNumber number, const String& name);
    bool atEnd(FileNumber number);
    // The next line into a string of the caller's, whose room is used
    // again; the string is left empty when the read fails.
    void readLine(FileNumber number, String& line);
    // Creates the file, or empties it when it exists. Refused with 75: a
    // symbolic link, a file with other names, a block device, another
    // user's FIFO or device; with 70: an open input, a file that another
    // run holds. Nothing is changed then.
    void openOutput(FileNumber number, const String& name);
    // Hands the bytes to the host in one write, unbuffered; nothing for
    // none. The report file's channel writes each item this way.
    void write(FileNumber number, std::string_view bytes);
    // Raises what a write of bytes to the number would raise before any
    // byte goes out: 52 when it is not open, 54 when it is open for input.
    void checkOutput(FileNumber number);
    // Skips the lines that two input disk files agree on from where both
    // stand, as far as their buffers reach, and gives their number. The
    // lines are equal, so comparing them one by one would report none; the
    // first file is not at its end afterwards. 0 when either number is not
    // a disk file open for input, or when the next lines may differ.
    std::uint64_t skipAgreeingLines(FileNumber first, FileNumber second);
    // A number that is not open is ignored.
    void closeFile(FileNumber number);
    // Closes every open file, newest first; stops silently at the first failure.
    void closeAllFiles() noexcept;

private:
    FileRecord* find(FileNumber number);
    FileRecord& openRecord(FileNumber number);
    std::unique_ptr<FileRecord> newRecord(FileNumber number, bool forOutput);
    std::uint16_t deviceInformation(const FileRecord& record);
    bool atEnd(FileRecord& record);
    void readDiskLine(FileRecord& record, String& into);
    void readDeviceLine(FileRecord& record, String& into);
    // An existing file opened or a new one created, never through a link.
    platform::FileHandle openOutputHandle(const String& prepared);
    // Raises why the file of that status must not become an output file.
    void refuseUnsafeOutput(const platform::FileStatus& status, const String& prepared) const;
    // Raises why a file that another open keeps from writers was refused.
    [[noreturn]] void refuseFileOpenElsewhere(const std::string& path, const String& prepared,
        const platform::SystemError& error);
    bool isOpenInput(const platform::FileStatus& status) const;

    platform::HostFiles& host_;
    std::size_t blockSize_;
    // The newest record last, so that the front of the table is the back.
    std::vector<std::unique_ptr<FileRecord>> records_;
};

}  // namespace kolla
