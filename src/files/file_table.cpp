#include "files/file_table.h"

#include <algorithm>
#include <new>
#include <utility>

#include "errors/run_time_error.h"
#include "files/agreeing_lines.h"
#include "files/byte_search.h"
#include "files/file_names.h"
#include "files/file_record.h"
#include "files/system_errors.h"
#include "platform/name_resolution.h"

namespace kolla {

namespace {

// A line is gathered 256 bytes at a time and each full piece joins the line
// at once, so a line too long fails when its gathered bytes reach the first
// multiple of 256 past the string limit; what follows stays unread.
constexpr std::size_t gatherSize = 256;
constexpr std::size_t gatherLimit = (maxStringLength / gatherSize + 1) * gatherSize;

// Why a report file that is also an open input is refused.
constexpr const char* inputCause = "one of the input files, not overwritten";

// Gathers a line into the caller's string, whose room is kept from one
// line to the next.
class LineBuilder {
public:
    explicit LineBuilder(String& line) : line_(line) { line_.clear(); }

    std::size_t room() const { return gatherLimit - line_.size(); }

    // At most room() bytes; the caller has consumed them already.
    void append(std::string_view bytes)
    {
        line_.append(bytes);
        if (line_.size() == gatherLimit)
            raiseError(errors::stringTooLong);
    }

    void finish() const
    {
        if (line_.size() > static_cast<std::size_t>(maxStringLength))
            raiseError(errors::stringTooLong);
    }

private:
    String& line_;
};

// Closes a freshly opened handle when the open fails after all.
class HandleGuard {
public:
    HandleGuard(platform::HostFiles& host, platform::FileHandle handle) : host_(host), handle_(handle) {}
    ~HandleGuard()
    {
        if (armed_)
            (void)host_.close(handle_);
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;

    void release() { armed_ = false; }

private:
    platform::HostFiles& host_;
    platform::FileHandle handle_;
    bool armed_ = true;
};

// The host sees the name up to its first zero byte, as a DOS call would,
// and finds it without regard to letter case, the spelling given first
// preferred to the prepared one.
std::string hostPath(platform::HostFiles& host, const String& preferred, const String& prepared)
{
    const std::size_t end = prepared.find('\0');
    return platform::resolveName(host, std::string_view{preferred}.substr(0, end),
        std::string_view{prepared}.substr(0, end));
}

// An error raised while working on a file concerns that file, unless it
// names what it concerns already.
void nameSubject(RunTimeError& error, const std::string& subject)
{
    if (error.subject.empty())
        error.subject = subject;
}

// Output files are named by the program, not typed by the user: they are
// spelt as the program shows them, in capitals.
std::string outputSubject(const String& name)
{
    return upperCase(name);
}

}  // namespace

FileTable::FileTable(platform::HostFiles& host) : FileTable(host, platform::hostBlockSize) {}

FileTable::FileTable(platform::HostFiles& host, std::size_t blockSize)
    : host_(host), blockSize_(std::max<std::size_t>(blockSize, 1))
{
}

FileTable::~FileTable()
{
    for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
        if ((*record)->kind != FileKind::keyboard)
            (void)host_.close((*record)->handle);
    }
}

FileRecord* FileTable::find(FileNumber number)
{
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

std::unique_ptr<FileRecord> FileTable::newRecord(FileNumber number, bool forOutput)
{
    // The table's room is taken now, so that adding the record cannot fail
    // once its handle is open.
    records_.reserve(records_.size() + 1);
    auto record = std::make_unique<FileRecord>();
    record->number = number;
    record->forOutput = forOutput;
    return record;
}

std::uint16_t FileTable::deviceInformation(const FileRecord& record)
{
    const auto information = host_.deviceInformation(record.handle);
    if (!information)
        raiseSystemError(information.error(), record.subject);
    return *information;
}

void FileTable::openInput(FileNumber number, const String& name)
{
    try {
        const String prepared = prepareFileName(name, host_.longestPath());
        if (find(number) != nullptr)
            raiseError(errors::fileAlreadyOpen);
        auto record = newRecord(number, false);
        record->subject = name;
        switch (reservedDeviceOf(prepared)) {
        case ReservedDevice::keyboard:
            record->kind = FileKind::keyboard;
            records_.push_back(std::move(record));
            return;
        case ReservedDevice::outputOnly:
            raiseError(errors::badFileMode);
        case ReservedDevice::serialPort:
            raiseError(errors::featureUnavailable, {}, "serial ports are not provided");
        case ReservedDevice::none:
            break;
        }

        // The name typed wins over a file that differs from it only in
        // letter case, such as one placed beside it.
        const auto handle = host_.openForReading(hostPath(host_, name, prepared));
        if (!handle)
            raiseSystemError(handle.error());
        HandleGuard guard{host_, *handle};
        record->handle = *handle;
        record->deviceInformation = deviceInformation(*record);
        if ((record->deviceInformation & platform::characterDeviceBit) != 0) {
            record->kind = FileKind::characterDevice;
            if (const auto raw = host_.setRawMode(*handle); !raw)
                raiseSystemError(raw.error());
        } else {
            const auto status = host_.status(*handle);
            if (!status)
                raiseSystemError(status.error());
            record->inputIdentity = *status;
            record->buffer.emplace(blockSize_);
            record->buffer->refill(host_, *handle);
        }
        guard.release();
        records_.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        raiseError(errors::outOfMemory, name);
    } catch (RunTimeError& error) {
        nameSubject(error, name);
        throw;
    }
}

bool FileTable::atEnd(FileNumber number)
{
    FileRecord& record = openRecord(number);
    try {
        return atEnd(record);
    } catch (RunTimeError& error) {
        nameSubject(error, record.subject);
        throw;
    }
}

bool FileTable::atEnd(FileRecord& record)
{
    switch (record.kind) {
    case FileKind::keyboard:
        raiseError(errors::badFileMode);
    case FileKind::characterDevice:
        return (deviceInformation(record) & platform::notAtEndOfInputBit) == 0;
    case FileKind::diskFile:
        break;
    }
    if (record.forOutput)
        raiseError(errors::badFileMode);
    const auto next = record.buffer->peek(host_, record.handle);
    return !next || *next == endOfData;
}

void FileTable::readLine(FileNumber number, String& line)
{
    line.clear();
    FileRecord& record = openRecord(number);
    // Nothing delivers the keyboard's bytes; atEnd refuses it first anyway.
    if (record.forOutput || record.kind == FileKind::keyboard)
        raiseError(errors::badFileMode);
    try {
        if (record.kind == FileKind::characterDevice)
            readDeviceLine(record, line);
        else
            readDiskLine(record, line);
    } catch (const std::bad_alloc&) {
        line.clear();
        raiseError(errors::outOfMemory, record.subject);
    } catch (RunTimeError& error) {
        line.clear();
        nameSubject(error, record.subject);
        throw;
    } catch (...) {
        line.clear();
        throw;
    }
}

void FileTable::readDiskLine(FileRecord& record, String& into)
{
    InputBuffer& buffer = *record.buffer;
    LineBuilder line(into);
    bool consumedAny = false;
    for (;;) {
        const std::string_view unread = buffer.unread();
        if (unread.empty()) {
            if (!buffer.refill(host_, record.handle))
                break;
            continue;
        }
        const std::size_t content = findLineStop(unread.substr(0, line.room()));
        if (content > 0) {
            buffer.consume(content);
            consumedAny = true;
            line.append(unread.substr(0, content));
            continue;
        }
        if (unread.front() == endOfData)
            break;  // it stays unread: the data ends here for good
        buffer.consume(1);
        if (buffer.peek(host_, record.handle) == lineFeed)
            buffer.consume(1);
        line.finish();
        return;
    }
    if (!consumedAny)
        raiseError(errors::inputPastEnd);
    line.finish();
}

void FileTable::readDeviceLine(FileRecord& record, String& into)
{
    LineBuilder line(into);
    bool consumedAny = false;
    for (;;) {
        // A device has no look-ahead: the look at the next byte takes it.
        if ((deviceInformation(record) & platform::notAtEndOfInputBit) == 0)
            break;
        char byte = 0;
        const auto got = host_.read(record.handle, {&byte, 1});
        if (!got)
            raiseSystemError(got.error(), record.subject);
        if (*got == 0 || byte == endOfData)
            break;
        consumedAny = true;
        // A line feed after it starts the next line.
        if (byte == carriageReturn) {
            line.finish();
            return;
        }
        line.append({&byte, 1});
    }
    if (!consumedAny)
        raiseError(errors::inputPastEnd);
    line.finish();
}

void FileTable::openOutput(FileNumber number, const String& name)
{
    try {
        const String prepared = prepareFileName(name, host_.longestPath());
        if (find(number) != nullptr)
            raiseError(errors::fileAlreadyOpen);
        auto record = newRecord(number, true);
        record->subject = outputSubject(name);
        switch (reservedDeviceOf(prepared)) {
        case ReservedDevice::keyboard:
            raiseError(errors::badFileMode);
        case ReservedDevice::outputOnly:
        case ReservedDevice::serialPort:
            // No printer, screen or null device is reached through a file.
            raiseError(errors::featureUnavailable);
        case ReservedDevice::none:
            break;
        }

        const platform::FileHandle handle = openOutputHandle(prepared);
        HandleGuard guard{host_, handle};
        record->handle = handle;
        const auto status = host_.status(handle);
        if (!status)
            raiseSystemError(status.error());
        refuseUnsafeOutput(*status, prepared);
        // The lock comes before the file is emptied, so that a second run
        // never cuts the report of a first one short.
        if (status->type == platform::FileType::regularFile) {
            if (const auto locked = host_.lockExclusively(handle); !locked) {
                if (locked.error().dosError == dos::lockViolation)
                    raiseError(mapSystemError(locked.error().dosError), std::string{prepared},
                        "another run uses the file");
                raiseSystemError(locked.error());
            }
        }
        record->deviceInformation = deviceInformation(*record);
        if ((record->deviceInformation & platform::characterDeviceBit) != 0)
            record->kind = FileKind::characterDevice;
        // A report file always starts empty.
        if (const auto moved = host_.seek(handle, 0); !moved)
            raiseSystemError(moved.error());
        if (const auto cut = host_.setEndOfFile(handle); !cut)
            raiseSystemError(cut.error());
        guard.release();
        records_.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        raiseError(errors::outOfMemory, outputSubject(name));
    } catch (RunTimeError& error) {
        nameSubject(error, outputSubject(name));
        throw;
    }
}

platform::FileHandle FileTable::openOutputHandle(const String& prepared)
{
    // Whoever can write to the directory can plant a name there at any
    // moment: an existing file is opened without following a link, and a
    // new one is created only where nothing stands, so that no link planted
    // after the lookup is followed either. A name that appears at the
    // creation is looked up once more.
    for (int lookup = 0; lookup < 2; ++lookup) {
        const std::string path = hostPath(host_, prepared, prepared);
        const auto opened = host_.openForOutput(path);
        if (opened)
            return *opened;
        if (opened.error().symbolicLink)
            raiseError(mapSystemError(opened.error().dosError), std::string{prepared}, "a symbolic link, not used");
        if (opened.error().dosError == dos::sharingViolation)
            refuseFileOpenElsewhere(path, prepared, opened.error());
        if (mapSystemError(opened.error().dosError) != errors::fileNotFound)
            raiseSystemError(opened.error());
        const auto created = host_.createNew(path);
        if (created)
            return *created;
        if (created.error().dosError != dos::fileExists)
            raiseSystemError(created.error());
    }
    raiseError(errors::accessDenied, std::string{prepared}, "its name keeps changing, not used");
}

bool FileTable::isOpenInput(const platform::FileStatus& status) const
{
    return std::ranges::any_of(records_, [&status](const auto& record) {
        return record->inputIdentity && record->inputIdentity->volume == status.volume &&
            record->inputIdentity->index == status.index;
    });
}

void FileTable::refuseFileOpenElsewhere(const std::string& path, const String& prepared,
    const platform::SystemError& error)
{
    // Where the host's opens keep other writers out, the inputs refuse the
    // report file before its status can be asked. Every open shares
    // reading, so a look at the file tells an input of this run from a file
    // that another run or program holds.
    if (const auto reading = host_.openForReading(path)) {
        const HandleGuard guard{host_, *reading};
        if (const auto status = host_.status(*reading); status && isOpenInput(*status))
            raiseError(errors::writeProtectedOrLocked, std::string{prepared}, inputCause);
    }
    raiseError(mapSystemError(error.dosError), std::string{prepared}, "another run or program has the file open");
}

void FileTable::refuseUnsafeOutput(const platform::FileStatus& status, const String& prepared) const
{
    // An input emptied under its reader would then be read back as the
    // program writes it, each line read giving more to read, until the disk
    // is full. Devices may be shared.
    if (status.type != platform::FileType::characterDevice && isOpenInput(status))
        raiseError(errors::writeProtectedOrLocked, std::string{prepared}, inputCause);
    const char* cause = nullptr;
    switch (status.type) {
    case platform::FileType::regularFile:
        // Another name of the file may lie anywhere on its file system.
        if (status.linkCount > 1)
            cause = "a file with more than one name (hard link), not used";
        break;
    case platform::FileType::blockDevice:
        cause = "a block device, not used";
        break;
    case platform::FileType::fifo:
        // Whoever made a FIFO in the directory could read the report from it.
        if (!status.ownedByUserOrAdministrator)
            cause = "a FIFO of another user, not used";
        break;
    case platform::FileType::characterDevice:
        if (!status.ownedByUserOrAdministrator)
            cause = "a device of another user, not used";
        break;
    case platform::FileType::directory:
    case platform::FileType::other:
        cause = "not a file, not used";
        break;
    }
    if (cause != nullptr)
        raiseError(errors::accessDenied, std::string{prepared}, cause);
}

void FileTable::checkOutput(FileNumber number)
{
    if (!openRecord(number).forOutput)
        raiseError(errors::badFileMode);
}

std::uint64_t FileTable::skipAgreeingLines(FileNumber first, FileNumber second)
{
    FileRecord* const firstRecord = find(first);
    FileRecord* const secondRecord = find(second);
    const auto bufferedInput = [](const FileRecord* record) {
        return record != nullptr && !record->forOutput && record->buffer.has_value();
    };
    if (!bufferedInput(firstRecord) || !bufferedInput(secondRecord) || firstRecord == secondRecord)
        return 0;
    InputBuffer& firstBuffer = *firstRecord->buffer;
    InputBuffer& secondBuffer = *secondRecord->buffer;
    const AgreeingStretch stretch =
        findAgreeingLines(firstBuffer.unread(), secondBuffer.unread(), static_cast<std::size_t>(maxStringLength));
    firstBuffer.consume(stretch.bytes);
    secondBuffer.consume(stretch.bytes);
    return stretch.lines;
}

void FileTable::write(FileNumber number, std::string_view bytes)
{
    FileRecord& record = openRecord(number);
    if (bytes.empty())
        return;
    if (!record.forOutput)
        raiseError(errors::badFileMode);
    const auto written = host_.write(record.handle, bytes);
    if (!written)
        raiseSystemError(written.error(), record.subject);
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
    records_.erase(std::next(found).base());
    if (record->kind == FileKind::keyboard)
        return;

    // The error of the last failing call is the one raised.
    std::optional<platform::SystemError> failed;
    if (record->forOutput) {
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
    try {
        while (!records_.empty())
            closeFile(records_.back()->number);
    } catch (...) {
        // The end of the program goes on regardless.
    }
}

}  // namespace kolla
