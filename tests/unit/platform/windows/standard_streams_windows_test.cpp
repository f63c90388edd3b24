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

// The program's names are code page 437 bytes: 80h to 9Fh are letters there,
// only the bytes below 20h and 7Fh are controls.
TEST_F(WindowsStreams, ReaderTakesEveryByteAsACharacterOfCodePage437)
{
    struct Case {
        std::string bytes;
        ErrorCharacter character;
    };
    const Case cases[] = {
        {"a", {1, false}},
        {"\x81sli", {1, false}},
        {"\x9b", {1, false}},
        {"\xff", {1, false}},
        {"\x1b[", {1, true}},
        {"\n", {1, true}},
        {"\x7f", {1, true}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(entry.bytes[0])));
        EXPECT_EQ(streams_.errorCharacterAt(entry.bytes), entry.character);
    }
}

}  // namespace
}  // namespace kolla::platform
