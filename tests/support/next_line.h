#pragma once

#include "files/file_table.h"
#include "strings/strings.h"

namespace kolla::testing {

// The next line of an input file as a value; a failing read is raised.
inline String nextLine(FileTable& table, FileNumber number)
{
    String line;
    table.readLine(number, line);
    return line;
}

}  // namespace kolla::testing
