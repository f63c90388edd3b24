#pragma once

// PLACEHOLDER: the files helper replaces this file. Public API is fixed.

#include <cstdint>
#include <string_view>

#include "output/output_channel.h"
#include "strings/strings.h"

namespace kolla {

namespace platform {
class HostFiles;
}

using FileNumber = std::int16_t;

class FileTable {
public:
    explicit FileTable(platform::HostFiles& host);
    ~FileTable();
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;

    void openInput(FileNumber number, const String& name);
    bool atEnd(FileNumber number);
    String readLine(FileNumber number);
    void openOutput(FileNumber number, const String& name);
    void closeFile(FileNumber number);
    // Closes every open file, newest first; stops silently at the first failure.
    void closeAllFiles() noexcept;

private:
    platform::HostFiles& host_;
};

// The report file's channel: every item goes to the operating system at once.
class ReportFile final : public OutputChannel {
public:
    ReportFile(FileTable& table, FileNumber number);
    void printText(std::string_view text) override;
    void printNumber(float value) override;
    void endLine() override;

private:
    FileTable& table_;
    FileNumber number_;
};

}  // namespace kolla
