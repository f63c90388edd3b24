#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "errors/run_time_error.h"
#include "fakes/fake_host_files.h"
#include "files/file_table.h"
#include "output/report_file.h"
#include "support/error_code_of.h"
#include "support/next_line.h"

namespace kolla::testing {

// Every line that the file gives until atEnd says it has none left; a file
// that never ends fails the test instead of hanging it.
inline std::vector<std::string> readAllLines(FileTable& table, FileNumber number, std::size_t atMost = 100'000)
{
    std::vector<std::string> lines;
    while (!table.atEnd(number)) {
        if (lines.size() == atMost) {
            ADD_FAILURE() << "more than " << atMost << " lines";
            break;
        }
        lines.push_back(nextLine(table, number));
    }
    return lines;
}

// A table on the fake host with a report channel lent the report's number.
class ReportFileTest : public ::testing::Test {
public:
    static constexpr FileNumber number = 3;

protected:
    FakeHostFiles host;
    FileTable table{host};
    FileOutput output = table.lendOutput(number);
    ReportFile report{output};
};

}  // namespace kolla::testing
