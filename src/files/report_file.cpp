#include "control/run_time_error.h"
#include "files/file_table.h"
#include "output/number_format.h"

namespace kolla {

namespace {

constexpr std::string_view lineEnd = "\r\n";

}  // namespace

ReportFile::ReportFile(FileTable& table, FileNumber number) : table_(table), number_(number) {}

void ReportFile::put(std::string_view bytes)
{
    if (!holding_) {
        table_.write(number_, bytes);
        return;
    }
    // The same checks as an immediate write, so that an error comes from
    // the item that caused it; nothing can close or reopen the file before
    // the release, so the first item's check holds for the rest.
    if (!checked_) {
        table_.checkOutput(number_);
        checked_ = true;
    }
    try {
        pending_.append(bytes);
    } catch (const std::bad_alloc&) {
        raiseError(errors::outOfMemory);
    }
}

void ReportFile::printText(std::string_view text)
{
    if (text.empty()) {
        // An empty item writes nothing; only the number is checked.
        table_.write(number_, text);
        return;
    }
    put(text);
}

void ReportFile::printNumber(float value)
{
    const std::optional<std::string_view> text = numbers_.format(value);
    if (!text)
        raiseError(errors::overflow);
    put(*text);
}

void ReportFile::endLine()
{
    put(lineEnd);
}

void ReportFile::releaseWrites()
{
    holding_ = false;
    checked_ = false;
    if (pending_.empty())
        return;
    // After a failed write the gathered bytes are gone, as those of a failed
    // item are; the buffer keeps its room for the next pair.
    struct ClearAfterwards {
        String& bytes;
        ~ClearAfterwards() { bytes.clear(); }
    } clear{pending_};
    table_.write(number_, pending_);
}

}  // namespace kolla
