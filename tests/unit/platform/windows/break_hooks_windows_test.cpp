// How a run that a break ended leaves the process, as the help tells cmd's
// users to test it.

#include <gtest/gtest.h>

#include <string_view>

#include "platform/windows/break_hooks_windows.h"
#include "support/help_texts.h"

namespace kolla::platform {
namespace {

// "if not %ERRORLEVEL%==0" sees a negative code; "if errorlevel 1" does not.
TEST(WindowsBreak, EndsWithTheNegativeCodeThatTheHelpNames)
{
    ASSERT_NE(testing::windowsHelp.find("Ctrl+C gives a\nnegative code"), std::string_view::npos);
    EXPECT_LT(breakExitStatus(), 0);
}

}  // namespace
}  // namespace kolla::platform
