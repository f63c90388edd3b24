// Nothing written is ever held back: a run killed by SIGKILL at any moment
// leaves in the report file exactly a prefix of what the finished run writes.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "e2e/background_run.h"
#include "e2e/detached_run.h"
#include "support/bytes.h"

namespace kolla::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string input(const char* format, int lines)
{
    std::string bytes;
    char line[80];
    for (int number = 1; number <= lines; ++number) {
        std::snprintf(line, sizeof line, format, number);
        bytes += line;
    }
    return bytes;
}

TEST(Kill, KilledRunLeavesAPrefixOfTheFullReport)
{
    // Every line differs: the report grows by one write per pair all through
    // the run, so each kill lands between or within writes.
    constexpr int lines = 200'000;
    TemporaryDirectory inputs;
    const fs::path first = inputs.write("a.txt", input("line %d as it was in the first file\r\n", lines));
    const fs::path second = inputs.write("b.txt", input("line %d changed in the second file\r\n", lines));
    const std::vector<std::string> arguments{first.string(), second.string()};

    TemporaryDirectory completeRun;
    const auto started = std::chrono::steady_clock::now();
    BackgroundRun complete{completeRun.path(), arguments};
    const std::optional<DetachedResult> completed = complete.waitFor(60s);
    ASSERT_TRUE(completed.has_value()) << "the full run did not end";
    ASSERT_EQ(completed->exitCode, 0);
    const auto duration = std::chrono::steady_clock::now() - started;
    const std::string fullReport = completeRun.read("AUSGABE.TXT").value_or("");
    ASSERT_FALSE(fullReport.empty());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random{seed};
    int cutShort = 0;
    // Kills spread over the run, each at a random moment within its stretch.
    constexpr int kills = 6;
    for (int kill = 0; kill < kills; ++kill) {
        const double fraction = (kill + std::uniform_real_distribution<double>{0.0, 1.0}(random)) / kills;
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(duration * fraction);
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        TemporaryDirectory directory;

        BackgroundRun run{directory.path(), arguments};
        std::this_thread::sleep_for(delay);
        run.signal(SIGKILL);
        const std::optional<DetachedResult> result = run.waitFor(60s);
        ASSERT_TRUE(result.has_value());
        const std::string report = directory.read("AUSGABE.TXT").value_or("");

        EXPECT_TRUE(result->signal == SIGKILL || (result->exited && result->exitCode == 0));
        ASSERT_LE(report.size(), fullReport.size());
        EXPECT_EQ(testing::Bytes{report}, testing::Bytes{fullReport.substr(0, report.size())});
        if (!report.empty() && report.size() < fullReport.size())
            ++cutShort;
    }
    // Otherwise the kills all came too early or too late to show anything.
    EXPECT_GT(cutShort, 0);
}

}  // namespace
}  // namespace kolla::e2e
