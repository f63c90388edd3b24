// The report's name changed by someone else while the run checks what it
// opened. strace holds the run at its first status call on the name, after
// the open; the test changes the name meanwhile. The run must empty no file
// that has another name, and must blame the name, never the path. The same
// cases run on every architecture with fake file calls in
// tests/integration/linux/host_files_linux_failures_test.cpp; these show
// that the kernel's calls do what the fake's do.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/detached_run.h"
#include "support/file_bytes.h"

extern char** environ;

namespace kolla::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kept = "the user's own file\r\n";

// Starts a command in its own session in directory, standard input from
// /dev/null and standard error into errorPath.
pid_t spawn(const fs::path& directory, std::vector<std::string> words, const std::string& errorPath)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    startWithDefaultSignals(attributes);
    // A sanitizer build's leak check cannot run under a tracer.
    std::string sanitizerOptions = "ASAN_OPTIONS=";
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        if (text.starts_with(sanitizerOptions))
            sanitizerOptions.append(text.substr(sanitizerOptions.size())).append(":");
        else
            variables.emplace_back(text);
    }
    variables.push_back(sanitizerOptions + "detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return child;
}

int waitFor(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// strace is installed and may trace here (a container may forbid it).
bool straceTraces()
{
    TemporaryDirectory capture;
    const pid_t child = spawn(capture.path(), {"strace", "-o", "/dev/null", "true"}, "/dev/null");
    return child > 0 && waitFor(child) == 0;
}

struct RaceResult {
    int exitCode = -1;
    // kolla's standard error, without strace's own lines.
    std::string standardError;
};

// Runs kolla a.txt b.txt in the directory, held by strace at its first
// status call on AUSGABE.TXT; change runs once the trace shows the run held.
RaceResult runWithNameChanged(const fs::path& directory, const std::function<void()>& change)
{
    TemporaryDirectory capture;
    const fs::path trace = capture.path() / "trace";
    const std::string errorPath = (capture.path() / "stderr").string();
    const pid_t child = spawn(directory,
        {"strace", "-o", trace.string(), "-P", "AUSGABE.TXT", "-e", "trace=openat,newfstatat", "-e",
            "inject=newfstatat:delay_enter=2000000:when=1", KOLLA_BINARY, "a.txt", "b.txt"},
        errorPath);
    EXPECT_GT(child, 0);
    if (child <= 0)
        return {};
    bool held = false;
    for (int attempt = 0; attempt < 30'000 && !held; ++attempt) {
        held = testing::fileBytes(trace).find("newfstatat(") != std::string::npos;
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(held) << "the trace never showed the status call:\n" << testing::fileBytes(trace);
    if (held)
        change();
    RaceResult result;
    result.exitCode = waitFor(child);
    std::istringstream lines{testing::fileBytes(errorPath)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("strace: "))
            result.standardError += line + "\n";
    }
    return result;
}

// The name held by another file from now on, as a rename over it does.
void replaceByAFreshFile(const fs::path& directory)
{
    std::ofstream{directory / "fresh"} << "fresh";
    fs::rename(directory / "fresh", directory / "AUSGABE.TXT");
}

struct RaceCase {
    const char* description;
    // Puts a name to the user's file under the report's name.
    void (*plant)(const fs::path& own, const fs::path& report);
    int exitCode;
    std::string errorLine;
    // What stands under the report's name afterwards.
    std::string report;
};

// A second name of the user's file replaced once the run holds the file:
// the file held has one name again, but not the report's. A link replaced
// by a file after the open refused it: still a link, not a missing path.
TEST(ReportNameRace, NameReplacedAfterTheOpenLeavesTheUsersFileAloneAndBlamesTheName)
{
    if (!straceTraces())
        GTEST_SKIP() << "needs strace, allowed to trace";
    const RaceCase cases[] = {
        {"second name", [](const fs::path& own, const fs::path& report) { fs::create_hard_link(own, report); }, 0, "",
            " 1  A.TXT: x = 1\r\n 1  B.TXT: x = 2\r\n"},
        {"symbolic link", [](const fs::path& own, const fs::path& report) { fs::create_symlink(own, report); }, 75,
            "kolla: AUSGABE.TXT: a symbolic link, not used (error 75)\n", "fresh"},
    };
    for (const RaceCase& entry : cases) {
        SCOPED_TRACE(entry.description);
        TemporaryDirectory directory;
        TemporaryDirectory elsewhere;
        directory.write("a.txt", "x = 1\r\n");
        directory.write("b.txt", "x = 2\r\n");
        entry.plant(elsewhere.write("own.txt", kept), directory.path() / "AUSGABE.TXT");

        const RaceResult result = runWithNameChanged(directory.path(), [&] { replaceByAFreshFile(directory.path()); });

        EXPECT_EQ(result.exitCode, entry.exitCode);
        EXPECT_EQ(result.standardError, entry.errorLine);
        EXPECT_EQ(elsewhere.read("own.txt"), kept);
        EXPECT_EQ(directory.read("AUSGABE.TXT"), entry.report);
    }
}

}  // namespace
}  // namespace kolla::e2e
