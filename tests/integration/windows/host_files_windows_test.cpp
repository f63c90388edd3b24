// The Windows file layer on real files, the null device and a named pipe,
// under wine.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "errors/run_time_error.h"
#include "files/file_table.h"
#include "platform/windows/code_set_windows.h"
#include "platform/windows/host_files_windows.h"
#include "support/error_code_of.h"

namespace kolla::platform {
namespace {

namespace fs = std::filesystem;
using testing::errorCodeOf;

// A directory of its own for each test, the current one while it runs.
class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t name[MAX_PATH] = {};
        ASSERT_NE(::GetTempPathW(MAX_PATH, name), 0U);
        directory_ = fs::path(name) /
            ("kolla-" + std::to_string(::GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Left over by an earlier run whose process number wine reuses,
        // when a failing test kept a file open past its end.
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        previous_ = fs::current_path();
        fs::current_path(directory_);
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    static void write(const fs::path& path, const std::string& bytes)
    {
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ::CloseHandle(file);
    }

    WindowsHostFiles host_;

private:
    fs::path directory_;
    fs::path previous_;
};

// The run-time errors that the file table raises on this host, which become
// the program's exit codes.
TEST_F(WindowsFiles, FailingOpensRaiseTheirRunTimeErrors)
{
    write("alt.txt", "a\r\n");
    fs::create_directory("ordner");
    struct Case {
        const char* name;
        String input;
        int code;
    };
    const Case cases[] = {
        {"missing file", "fehlt.txt", errors::fileNotFound},
        {"missing directory", "fehlt/alt.txt", errors::pathNotFound},
        {"a directory", "ordner", errors::accessDenied},
        {"a name no Windows file may have", "a<b.txt", errors::fileNotFound},
        {"a name beyond the host's path limit", String(MAX_PATH, 'a'), errors::badFileName},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        FileTable table(host_);
        EXPECT_EQ(errorCodeOf([&] { table.openInput(1, entry.input); }), entry.code);
    }
}

// The sharing modes keep a report file that is also an input from being
// emptied under its reader, whichever of the two is opened first.
TEST_F(WindowsFiles, AnInputCannotBeTheReportFile)
{
    write("AUSGABE.TXT", "line\r\n");
    {
        FileTable table(host_);
        table.openInput(1, "ausgabe.txt");
        EXPECT_EQ(errorCodeOf([&] { table.openOutput(3, "AUSGABE.TXT"); }), 70);
    }
    {
        FileTable table(host_);
        table.openOutput(3, "AUSGABE.TXT");
        EXPECT_EQ(errorCodeOf([&] { table.openInput(1, "ausgabe.txt"); }), 70);
    }
    {
        // A second run while the first writes its report.
        FileTable first(host_);
        first.openOutput(3, "AUSGABE.TXT");
        FileTable second(host_);
        EXPECT_EQ(errorCodeOf([&] { second.openOutput(3, "AUSGABE.TXT"); }), 70);
    }
    // Closed, the file is free for the writer again.
    const auto writer = host_.openForOutput("AUSGABE.TXT");
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(host_.lockExclusively(*writer).has_value());
    ASSERT_TRUE(host_.close(*writer).has_value());
}

// Which file a handle leads to, whatever name opened it.
TEST_F(WindowsFiles, StatusTellsTheFileAndItsType)
{
    write("eins.txt", "1");
    write("zwei.txt", "2");
    const auto first = host_.openForReading("EINS.TXT");
    const auto again = host_.openForReading("eins.txt");
    const auto other = host_.openForReading("zwei.txt");
    const auto device = host_.openForReading("NUL");
    ASSERT_TRUE(first && again && other && device);
    const auto firstStatus = host_.status(*first);
    const auto againStatus = host_.status(*again);
    const auto otherStatus = host_.status(*other);
    const auto deviceStatus = host_.status(*device);
    ASSERT_TRUE(firstStatus && againStatus && otherStatus && deviceStatus);
    EXPECT_EQ(firstStatus->type, FileType::regularFile);
    EXPECT_EQ(firstStatus->linkCount, 1U);
    EXPECT_EQ(std::pair(firstStatus->volume, firstStatus->index), std::pair(againStatus->volume, againStatus->index));
    EXPECT_NE(std::pair(firstStatus->volume, firstStatus->index), std::pair(otherStatus->volume, otherStatus->index));
    EXPECT_EQ(deviceStatus->type, FileType::characterDevice);
    for (const FileHandle handle : {*first, *again, *other, *device})
        ASSERT_TRUE(host_.close(handle).has_value());
    EXPECT_EQ(host_.status(*first).error().dosError, 6);
}

// A name's status opens nothing that an output open keeps out, and tells
// the same file as the handle; no directory here is shared as a sticky one.
TEST_F(WindowsFiles, NameStatusTellsTheFileThatAnOutputHolds)
{
    write("AUSGABE.TXT", "old");
    const auto output = host_.openForOutput("AUSGABE.TXT");
    ASSERT_TRUE(output);
    const auto held = host_.status(*output);
    const auto named = host_.statusOfName("ausgabe.txt");
    ASSERT_TRUE(held && named);
    EXPECT_EQ(named->type, FileType::regularFile);
    EXPECT_EQ(std::pair(named->volume, named->index), std::pair(held->volume, held->index));
    EXPECT_EQ(named->linkCount, 1U);
    EXPECT_FALSE(named->inSharedStickyDirectory);
    EXPECT_TRUE(named->ownedByUserOrDirectoryOwner);
    EXPECT_FALSE(host_.statusOfName("missing.txt"));
    EXPECT_TRUE(host_.close(*output).has_value());
}

TEST_F(WindowsFiles, BytesGoAndComeUnchangedAndTheEndCanBeCut)
{
    const std::string bytes{"eins\r\nzwei\nLF\x1A\0\r\x84nde", 20};
    const auto created = host_.createNew("daten.bin");
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(host_.deviceInformation(*created), 0);
    EXPECT_EQ(host_.write(*created, bytes), bytes.size());
    ASSERT_TRUE(host_.seek(*created, 6).has_value());
    ASSERT_TRUE(host_.setEndOfFile(*created).has_value());
    ASSERT_TRUE(host_.close(*created).has_value());

    const auto reader = host_.openForReading("DATEN.BIN");
    ASSERT_TRUE(reader.has_value());
    std::string back(32, '?');
    const auto got = host_.read(*reader, back);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(back.substr(0, *got), bytes.substr(0, 6));
    ASSERT_TRUE(host_.seek(*reader, 2).has_value());
    EXPECT_EQ(host_.read(*reader, back), 4U);
    EXPECT_EQ(back.substr(0, 4), "ns\r\n");
    EXPECT_EQ(host_.read(*reader, back), 0U);
    ASSERT_TRUE(host_.close(*reader).has_value());
    EXPECT_EQ(host_.close(*reader).error().dosError, 6);

    // A name that exists is never created anew; opened for output, its
    // bytes stay until the end is cut.
    EXPECT_EQ(host_.createNew("DATEN.BIN").error().dosError, dos::fileExists);
    const auto again = host_.openForOutput("daten.bin");
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(host_.close(*again).has_value());
    EXPECT_EQ(fs::file_size("daten.bin"), 6U);
    EXPECT_EQ(host_.openForOutput("fehlt.bin").error().dosError, 2);
}

TEST_F(WindowsFiles, NamesAreCodePage437)
{
    const auto created = host_.createNew("\x84PFEL.TXT");
    ASSERT_TRUE(created.has_value());
    ASSERT_TRUE(host_.close(*created).has_value());
    EXPECT_TRUE(fs::exists(L"\u00E4pfel.txt"));

    write(L"caf\u00E9.txt", "");
    write(L"\u20AC.txt", "");
    std::vector<std::string> listed;
    ASSERT_TRUE(host_.forEachEntry(".", [&](std::string_view name) { listed.emplace_back(name); }).has_value());
    std::ranges::sort(listed);
    // A name code page 437 cannot spell is left out.
    EXPECT_EQ(listed, (std::vector<std::string>{"caf\x82.txt", "\x84PFEL.TXT"}));
    EXPECT_EQ(host_.forEachEntry("fehlt", [](std::string_view) {}).error().dosError, 3);
}

TEST_F(WindowsFiles, TheNullDeviceIsACharacterDeviceAtItsEnd)
{
    const auto device = host_.openForReading("NUL");
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(host_.deviceInformation(*device), characterDeviceBit);
    char byte = 0;
    EXPECT_EQ(host_.read(*device, {&byte, 1}), 0U);
    ASSERT_TRUE(host_.close(*device).has_value());
}

TEST_F(WindowsFiles, APipeIsReadToItsWritersEndAndOnlyStaysWhereItIs)
{
    const std::wstring name = L"\\\\.\\pipe\\kolla-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE server =
        ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const auto pipe = host_.openForReading(*codePage437FromWide(name));
    ASSERT_TRUE(pipe.has_value());
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(server, "abc", 3, &written, nullptr));
    EXPECT_EQ(host_.deviceInformation(*pipe), 0);
    std::string back(16, '?');
    EXPECT_EQ(host_.read(*pipe, back), 3U);
    EXPECT_TRUE(host_.seek(*pipe, 3).has_value());
    EXPECT_EQ(host_.seek(*pipe, 0).error().dosError, 25);
    ::CloseHandle(server);
    EXPECT_EQ(host_.read(*pipe, back), 0U);
    ASSERT_TRUE(host_.close(*pipe).has_value());
}

}  // namespace
}  // namespace kolla::platform
