// The line on standard error and the reasons it gives.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "errors/error_reasons.h"

namespace kolla {
namespace {

// A cause carried by the error replaces the reason its code would give: 75 reads "access denied"
// with an empty cause, but "a symbolic link" when that is the cause.
TEST(ErrorReasons, LineNamesTheSubjectThenTheCauseOrTheReason)
{
    struct Case {
        RunTimeError error;
        const char* line;
    };
    // Without a subject its colon goes too. The 12 in the second row must not show in the line,
    // and the quotes in '' belong to the subject itself.
    const Case cases[] = {
        {{53, 0, "nope.txt", ""}, "kolla: nope.txt: file not found (error 53)\n"},
        {{75, 12, "AUSGABE.TXT", ""}, "kolla: AUSGABE.TXT: access denied (error 75)\n"},
        {{5, 0, {}, "two file names are needed"}, "kolla: two file names are needed (error 5)\n"},
        {{61, 0, {}, ""}, "kolla: disk full (error 61)\n"},
        {{64, 0, "''", ""}, "kolla: '': bad file name (error 64)\n"},
        {{75, 0, "AUSGABE.TXT", "a symbolic link"}, "kolla: AUSGABE.TXT: a symbolic link (error 75)\n"},
        {{244, 0, "com1:", "serial ports are not provided"},
            "kolla: com1: serial ports are not provided (error 244)\n"},
        {{54, 0, "lpt1:", ""}, "kolla: lpt1: bad file mode (error 54)\n"},
        {{200, 0, {}, ""}, "kolla: run-time error (error 200)\n"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch.
    for (const Case& entry : cases)
        EXPECT_EQ(errorLine(entry.error), entry.line);
}

}  // namespace
}  // namespace kolla
