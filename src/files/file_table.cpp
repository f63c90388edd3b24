// PLACEHOLDER: the files helper replaces this file.
#include "files/file_table.h"

#include "control/run_time_error.h"

namespace kolla {

FileTable::FileTable(platform::HostFiles& host) : host_(host) {}
FileTable::~FileTable() = default;
void FileTable::openInput(FileNumber, const String&) { raiseError(errors::fileNotFound); }
bool FileTable::atEnd(FileNumber) { return true; }
String FileTable::readLine(FileNumber) { return {}; }
void FileTable::openOutput(FileNumber, const String&) {}
void FileTable::closeFile(FileNumber) {}
void FileTable::closeAllFiles() noexcept {}

ReportFile::ReportFile(FileTable& table, FileNumber number) : table_(table), number_(number) {}
void ReportFile::printText(std::string_view) {}
void ReportFile::printNumber(float) {}
void ReportFile::endLine() {}

}  // namespace kolla
