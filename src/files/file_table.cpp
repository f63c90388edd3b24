/*
 * Keeps the open files as records in opening order and carries out each operation on the record
 * that bears the given number. An open checks name and number first, then appends the record that
 * the input or output side built. Reads go through one shared reader, while writes go straight to
 * the host. Closing takes the record out of the table before the host is called, so a number is
 * free again even when its close fails.
 */
#include "files/file_table.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "errors/run_time_error.h"
#include "files/file_names.h"
#include "files/file_record.h"
#include "files/input_file.h"
#include "files/output_file_policy.h"
#include "files/system_errors.h"

namespace kolla {

void FileOutput::write(std::string_view bytes)
{
    table_.write(number_, bytes);
}

void FileOutput::checkWritable()
{
    table_.checkOutput(number_);
}

FileTable::FileTable(platform::HostFiles& host) : FileTable(host, platform::hostBlockSize) {}

FileTable::FileTable(platform::HostFiles& host, const platform::CodeSet& codeSet)
    : host_(host), codeSet_(codeSet), blockSize_(platform::hostBlockSize), reader_(host)
{
}

FileTable::FileTable(platform::HostFiles& host, std::size_t blockSize)
    : host_(host), codeSet_(platform::codePage437CodeSet()), blockSize_(std::max<std::size_t>(blockSize, 1)),
      reader_(host)
{
}

FileTable::~FileTable()
{
    // Newest first, with failures ignored because a destructor must not throw. Cutting an output
    // file at its end is left to closeFile.
    for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
        if ((*record)->kind != FileKind::keyboard)
            (void)host_.close((*record)->handle);
    }
}

FileRecord* FileTable::find(FileNumber number)
{
    // At most one record can match, since prepareOpening refuses a number in use. The records are
    // held by pointer, so the result stays valid while the list grows, until that file is closed.
    const auto found = std::ranges::find(records_.rbegin(), records_.rend(), number,
        [](const std::unique_ptr<FileRecord>& record) { return record->number; });
    return found == records_.rend() ? nullptr : found->get();
}

FileRecord& FileTable::openRecord(FileNumber number)
{
    FileRecord* record = find(number);
    if (record == nullptr)
        raiseError(errors::badFileNumber);
    return *record;
}

bool FileTable::holdsAsInput(const platform::FileStatus& status) const
{
    // Volume and index together identify the file itself, so another name for the same file
    // matches too. Records without an identity are passed over.
    return std::ranges::any_of(records_, [&status](const auto& record) {
        return record->inputIdentity && record->inputIdentity->volume == status.volume &&
            record->inputIdentity->index == status.index;
    });
}

std::vector<std::string> FileTable::inputsWithLineFeedsOnly() const
{
    // A copy is sorted by file number and each name kept once: (2, B), (1, A), (3, A) give A, B.
    auto noted = lineFeedsOnly_;
    std::ranges::stable_sort(noted, {}, &std::pair<FileNumber, std::string>::first);
    std::vector<std::string> names;
    for (auto& [number, name] : noted) {
        if (std::ranges::find(names, name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

String FileTable::prepareOpening(FileNumber number, const String& name)
{
    String prepared = prepareFileName(name, host_.longestPath());
    if (find(number) != nullptr)
        raiseError(errors::fileAlreadyOpen);
    // Room is made before the host opens anything, so that adding the record cannot run out of
    // memory and leave an open handle without an owner.
    records_.reserve(records_.size() + 1);
    return prepared;
}

void FileTable::openInput(FileNumber number, const String& name)
{
    try {
        const String prepared = prepareOpening(number, name);
        records_.push_back(openInputFile(host_, codeSet_, number, name, prepared, blockSize_));
    } catch (const std::bad_alloc&) {
        // An error thrown in this handler passes by the one below, so the name is given here.
        raiseError(errors::outOfMemory, name);
    } catch (RunTimeError& error) {
        nameSubject(error, name);
        throw;
    }
}

bool FileTable::atEnd(FileNumber number)
{
    return reader_.atEnd(openRecord(number));
}

void FileTable::readLine(FileNumber number, String& line)
{
    // Cleared before the lookup, so the line is empty even when the number is not open.
    line.clear();
    reader_.readLine(openRecord(number), line);
}

std::uint64_t FileTable::skipAgreeingLines(FileNumber first, FileNumber second)
{
    FileRecord* const firstRecord = find(first);
    FileRecord* const secondRecord = find(second);
    // A number that is not open is no error here; reading a line from it raises 52.
    if (firstRecord == nullptr || secondRecord == nullptr)
        return 0;
    return reader_.skipAgreeingLines(*firstRecord, *secondRecord);
}

void FileTable::openOutput(FileNumber number, const String& name)
{
    try {
        const String prepared = prepareOpening(number, name);
        records_.push_back(OutputFilePolicy{host_, *this}.open(number, name, prepared));
    } catch (const std::bad_alloc&) {
        raiseError(errors::outOfMemory, outputSubject(name));
    } catch (RunTimeError& error) {
        nameSubject(error, outputSubject(name));
        throw;
    }
}

void FileTable::checkOutput(FileNumber number)
{
    if (!openRecord(number).forOutput)
        raiseError(errors::badFileMode);
}

void FileTable::write(FileNumber number, std::string_view bytes)
{
    FileRecord& record = openRecord(number);
    // Writing nothing needs an open number but not an output file; checkOutput is the call that
    // tests the mode without writing.
    if (bytes.empty())
        return;
    if (!record.forOutput)
        raiseError(errors::badFileMode);
    const auto written = host_.write(record.handle, bytes);
    if (!written)
        raiseSystemError(written.error(), record.subject);
    // A short write is not retried: if the host takes 100 of 512 bytes, the call raises at once
    // and those 100 stay written.
    if (*written < bytes.size()) {
        if (record.kind == FileKind::characterDevice)
            raiseError(errors::deviceIoError, record.subject);
        // A full disk concerns the disk, not the file.
        raiseError(errors::diskFull);
    }
}

void FileTable::closeFile(FileNumber number)
{
    const auto found = std::ranges::find(records_.rbegin(), records_.rend(), number,
        [](const std::unique_ptr<FileRecord>& record) { return record->number; });
    if (found == records_.rend())
        return;
    const std::unique_ptr<FileRecord> record = std::move(*found);
    // base() of a reverse iterator lies one element further on, hence the step first: for the
    // record at index 2, found.base() is index 3 and next(found).base() is index 2.
    records_.erase(std::next(found).base());
    if (record->kind == FileKind::keyboard)
        return;
    if (record->lineEnds.lineFeed && !record->lineEnds.carriageReturn) {
        try {
            lineFeedsOnly_.emplace_back(record->number, record->subject);
        } catch (const std::bad_alloc&) {
            // Only the notice about the file is lost; it is closed all the same.
        }
    }

    // The error of the last failing call is the one raised.
    std::optional<platform::SystemError> failed;
    // The open emptied an output file, but another program may have written
    // into it since: the cut leaves the file ending with this run's last byte.
    if (record->forOutput) {
        // The cut needs the handle still open, so it comes before the close, and its failure must
        // not keep the handle from being closed.
        if (const auto cut = host_.setEndOfFile(record->handle); !cut)
            failed = cut.error();
    }
    if (const auto closed = host_.close(record->handle); !closed)
        failed = closed.error();
    if (failed)
        raiseSystemError(*failed, record->subject);
}

void FileTable::closeAllFiles() noexcept
{
    // Each pass removes the last record, as closeFile also searches from the newest, so the loop
    // comes to an end.
    try {
        while (!records_.empty())
            closeFile(records_.back()->number);
    } catch (...) {
        // The end of the program goes on regardless.
    }
}

}  // namespace kolla
