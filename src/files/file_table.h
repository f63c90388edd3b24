#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/line_reader.h"
#include "output/byte_destination.h"
#include "platform/code_set.h"
#include "platform/host_files.h"
#include "strings/strings.h"

namespace kolla {

using FileNumber = std::int16_t;

struct FileRecord;
class FileTable;

// What the table lends a channel that writes to one of its numbers. Every
// write looks the number up anew, so it may be lent before the file is open
// and fails as the table would once the file is closed.
class FileOutput final : public ByteDestination {
public:
    FileOutput(FileTable& table, FileNumber number) : table_(table), number_(number) {}

    void write(std::string_view bytes) override;
    void checkWritable() override;

private:
    FileTable& table_;
    FileNumber number_;
};

// The open files of the program, each under the number its caller chose: a
// new file goes in front of the older ones, a lookup searches from the front
// and closing all closes the front first, so the newest goes first. Each
// operation finds its record here and hands it on: the line reader reads
// input files (line_reader.h), the output file policy decides what may
// become an output file (output_file_policy.h). Every failure is raised as
// a run-time error.
class FileTable {
public:
    explicit FileTable(platform::HostFiles& host);
    // Finds a name whose letter case differs from the files' by comparing
    // both as the host's character set spells them; the plain table takes
    // names as code page 437.
    FileTable(platform::HostFiles& host, const platform::CodeSet& codeSet);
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
    // Skips the lines that two input files agree on; see LineReader.
    std::uint64_t skipAgreeingLines(FileNumber first, FileNumber second);

    // Creates the file, or empties it when it exists. Refused with 75: a
    // symbolic link, a file with other names, a block device, another
    // user's FIFO or device, another user's file in a sticky directory of
    // others, a name that keeps changing; with 70: an open input, a file
    // that another run or program holds locked. Nothing is changed then.
    void openOutput(FileNumber number, const String& name);
    // Hands the bytes to the host in one write, unbuffered; nothing for
    // none, after the number's check.
    void write(FileNumber number, std::string_view bytes);
    // Raises what a write of bytes to the number would raise before any
    // byte goes out: 52 when it is not open, 54 when it is open for input.
    void checkOutput(FileNumber number);
    FileOutput lendOutput(FileNumber number) { return {*this, number}; }

    // A number that is not open is ignored.
    void closeFile(FileNumber number);
    // Closes every open file, newest first; stops silently at the first failure.
    void closeAllFiles() noexcept;

    // Whether an open input disk file of the table is that file.
    bool holdsAsInput(const platform::FileStatus& status) const;
    // The names of the input files closed so far whose bytes read held line
    // feeds and not one carriage return, by their numbers, each name once.
    std::vector<std::string> inputsWithLineFeedsOnly() const;

private:
    FileRecord* find(FileNumber number);
    FileRecord& openRecord(FileNumber number);
    // Prepares the name and takes the table's room for one more record, so
    // that adding it cannot fail once its handle is open.
    String prepareOpening(FileNumber number, const String& name);

    platform::HostFiles& host_;
    const platform::CodeSet& codeSet_;
    std::size_t blockSize_;
    LineReader reader_;
    // Stored oldest first: the front of the table is the vector's back.
    std::vector<std::unique_ptr<FileRecord>> records_;
    std::vector<std::pair<FileNumber, std::string>> lineFeedsOnly_;
};

}  // namespace kolla
