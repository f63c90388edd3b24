// The Windows standard streams on files, under wine.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/windows/display_windows.h"
#include "platform/windows/session_windows.h"
#include "platform/windows/standard_streams_windows.h"

namespace kolla::platform {
namespace {

namespace fs = std::filesystem;

class WindowsStreams : public ::testing::Test {
protected:
    // What a write to the standard handle leaves in a file put in its place.
    std::string redirected(DWORD standardHandle, const auto& write)
    {
        const fs::path path = fs::temp_directory_path() /
            ("kolla-streams-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(standardHandle));
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        const HANDLE previous = ::GetStdHandle(standardHandle);
        ::SetStdHandle(standardHandle, file);
        write();
        ::SetStdHandle(standardHandle, previous);
        ::CloseHandle(file);
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        fs::remove(path);
        return bytes;
    }

    ConsoleSession session_;
    ConsoleDisplay display_{session_};
    WindowsStandardStreams streams_{display_};
};

// The help and version texts are Windows texts in a file; the line for
// scripts is the same bytes as from the Linux build.
TEST_F(WindowsStreams, OutputIntoAFileEndsLinesWithCrLfWhileErrorKeepsLineFeeds)
{
    EXPECT_EQ(redirected(STD_OUTPUT_HANDLE, [&] { EXPECT_TRUE(streams_.writeOutput("Usage:\n\n  kolla\n")); }),
        "Usage:\r\n\r\n  kolla\r\n");
    EXPECT_EQ(redirected(STD_ERROR_HANDLE, [&] { streams_.writeError("kolla: x: file not found (error 53)\n"); }),
        "kolla: x: file not found (error 53)\n");
}

}  // namespace
}  // namespace kolla::platform
