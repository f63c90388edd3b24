#include "control/run_time_error.h"
#include "files/file_table.h"
#include "output/number_format.h"

namespace kolla {

ReportFile::ReportFile(FileTable& table, FileNumber number) : table_(table), number_(number) {}

void ReportFile::printText(std::string_view text)
{
    table_.write(number_, text);
}

void ReportFile::printNumber(float value)
{
    const auto text = formatPrintNumber(value);
    if (!text)
        raiseError(errors::overflow);
    table_.write(number_, text->view());
}

void ReportFile::endLine()
{
    table_.write(number_, "\r\n");
}

}  // namespace kolla
