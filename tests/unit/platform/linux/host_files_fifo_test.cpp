// A FIFO as the report file: opening it must not wait for a reader that may
// never come, and once a reader is there, writes wait for room as usual.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "errors/run_time_error.h"
#include "files/file_table.h"
#include "platform/linux/host_files_linux.h"

namespace kolla::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LinuxFifoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kolla-fifo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        fifo = directory / "AUSGABE.TXT";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(directory); }

    fs::path directory;
    fs::path fifo;
};

TEST_F(LinuxFifoTest, WithoutAReaderTheReportFileIsAnUnavailableDeviceAtOnce)
{
    auto opened = std::async(std::launch::async, [&] {
        TerminalSession session;
        LinuxHostFiles host{session};
        FileTable table{host};
        try {
            table.openOutput(3, fifo.string());
        } catch (const RunTimeError& error) {
            return static_cast<int>(error.code);
        }
        return 0;
    });
    if (opened.wait_for(5s) != std::future_status::ready) {
        // A reader lets the waiting open go, so that the test can end.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        opened.wait();
        ::close(reader);
        FAIL() << "the open waited for a reader";
    }
    EXPECT_EQ(opened.get(), 68);
}

TEST_F(LinuxFifoTest, WithAReaderWritesWaitForRoomAndLoseNothing)
{
    // Many times what a pipe holds, read only after a pause: the writes must
    // wait, not fall short.
    const std::string report(4 << 20, 'r');
    std::string received;
    std::thread reader{[&] {
        const int handle = ::open(fifo.c_str(), O_RDONLY);
        std::this_thread::sleep_for(100ms);
        char block[65536];
        for (ssize_t got = 0; (got = ::read(handle, block, sizeof block)) > 0;)
            received.append(block, static_cast<std::size_t>(got));
        ::close(handle);
    }};

    {
        TerminalSession session;
        LinuxHostFiles host{session};
        FileTable table{host};
        // The reader may not have reached its open yet.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            try {
                table.openOutput(3, fifo.string());
                break;
            } catch (const RunTimeError&) {
                if (std::chrono::steady_clock::now() > deadline) {
                    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                    ::close(writer);
                    reader.join();
                    FAIL() << "the reader never came";
                }
                std::this_thread::sleep_for(1ms);
            }
        }
        int error = 0;
        try {
            table.write(3, report);
            table.closeFile(3);
        } catch (const RunTimeError& raised) {
            error = raised.code;
        }
        EXPECT_EQ(error, 0) << "a write that could not wait fell short";
    }
    reader.join();
    EXPECT_EQ(received.size(), report.size());
    EXPECT_TRUE(received == report);
}

}  // namespace
}  // namespace kolla::platform
