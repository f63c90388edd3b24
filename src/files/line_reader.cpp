#include "files/line_reader.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include "errors/run_time_error.h"
#include "files/agreeing_lines.h"
#include "files/file_record.h"
#include "files/line_bytes.h"
#include "files/system_errors.h"

namespace kolla {

namespace {

// A line is gathered 256 bytes at a time and each full piece joins the line
// at once, so a line too long fails when its gathered bytes reach the first
// multiple of 256 past the string limit; what follows stays unread.
constexpr std::size_t gatherSize = 256;
constexpr std::size_t gatherLimit = (maxStringLength / gatherSize + 1) * gatherSize;

// The position of the first carriage return or 1Ah in bytes, or its size
// when it holds neither: where the line that starts there stops.
std::size_t findLineStop(std::string_view bytes)
{
    // 1Ah is rare: the carriage return is found first, and only the bytes
    // before it are looked at for a 1Ah.
    const void* found = std::memchr(bytes.data(), carriageReturn, bytes.size());
    const std::size_t end =
        found == nullptr ? bytes.size() : static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    const void* stop = std::memchr(bytes.data(), endOfData, end);
    return stop == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(stop) - bytes.data());
}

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

}  // namespace

bool LineReader::atEnd(FileRecord& record)
{
    try {
        return peekAtEnd(record);
    } catch (RunTimeError& error) {
        nameSubject(error, record.subject);
        throw;
    }
}

bool LineReader::peekAtEnd(FileRecord& record)
{
    switch (record.kind) {
    case FileKind::keyboard:
        raiseError(errors::badFileMode);
    case FileKind::characterDevice:
        return (askDeviceInformation(host_, record) & platform::notAtEndOfInputBit) == 0;
    case FileKind::diskFile:
        break;
    }
    if (record.forOutput)
        raiseError(errors::badFileMode);
    const auto next = record.buffer->peek(host_, record.handle);
    return !next || *next == endOfData;
}

void LineReader::readLine(FileRecord& record, String& line)
{
    line.clear();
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

void LineReader::readDiskLine(FileRecord& record, String& into)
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
            // Searched only until the file's first carriage return.
            LineEndsSeen& seen = record.lineEnds;
            if (!seen.carriageReturn && !seen.lineFeed)
                seen.lineFeed = unread.substr(0, content).find(lineFeed) != std::string_view::npos;
            line.append(unread.substr(0, content));
            continue;
        }
        if (unread.front() == endOfData)
            break;  // it stays unread: the data ends here for good
        buffer.consume(1);
        record.lineEnds.carriageReturn = true;
        if (buffer.peek(host_, record.handle) == lineFeed)
            buffer.consume(1);
        line.finish();
        return;
    }
    if (!consumedAny)
        raiseError(errors::inputPastEnd);
    line.finish();
}

void LineReader::readDeviceLine(FileRecord& record, String& into)
{
    LineBuilder line(into);
    bool consumedAny = false;
    for (;;) {
        // A device has no look-ahead: the look at the next byte takes it.
        if ((askDeviceInformation(host_, record) & platform::notAtEndOfInputBit) == 0)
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
            record.lineEnds.carriageReturn = true;
            line.finish();
            return;
        }
        if (byte == lineFeed)
            record.lineEnds.lineFeed = true;
        line.append({&byte, 1});
    }
    if (!consumedAny)
        raiseError(errors::inputPastEnd);
    line.finish();
}

std::uint64_t LineReader::skipAgreeingLines(FileRecord& first, FileRecord& second)
{
    const auto bufferedInput = [](const FileRecord& record) { return !record.forOutput && record.buffer.has_value(); };
    if (!bufferedInput(first) || !bufferedInput(second) || &first == &second)
        return 0;
    InputBuffer& firstBuffer = *first.buffer;
    InputBuffer& secondBuffer = *second.buffer;
    const AgreeingStretch stretch =
        findAgreeingLines(firstBuffer.unread(), secondBuffer.unread(), static_cast<std::size_t>(maxStringLength));
    firstBuffer.consume(stretch.bytes);
    secondBuffer.consume(stretch.bytes);
    // Every line of the stretch ends with a carriage return.
    if (stretch.lines > 0) {
        first.lineEnds.carriageReturn = true;
        second.lineEnds.carriageReturn = true;
    }
    return stretch.lines;
}

}  // namespace kolla
