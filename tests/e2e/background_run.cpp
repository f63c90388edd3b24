#include "e2e/background_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

extern char** environ;

namespace kolla::e2e {

namespace {

void check(int result, const char* what)
{
    if (result != 0)
        throw std::system_error(result, std::generic_category(), what);
}

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace

BackgroundRun::BackgroundRun(const std::filesystem::path& directory, const std::vector<std::string>& arguments)
{
    const std::string outputPath = (capture_.path() / "stdout").string();
    const std::string errorPath = (capture_.path() / "stderr").string();
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "file actions");
    check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0), "stdin");
    check(posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        "stdout");
    check(posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        "stderr");
    check(posix_spawn_file_actions_addchdir_np(&actions, directory.c_str()), "chdir");
    posix_spawnattr_t attributes;
    check(posix_spawnattr_init(&attributes), "attributes");
    check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID), "setsid");

    std::vector<std::string> words{KOLLA_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&child_, KOLLA_BINARY, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    check(spawned, "spawn");
}

BackgroundRun::~BackgroundRun()
{
    if (reaped_)
        return;
    ::kill(child_, SIGKILL);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
}

void BackgroundRun::signal(int number)
{
    if (!reaped_)
        ::kill(child_, number);
}

std::optional<DetachedResult> BackgroundRun::waitFor(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t ended = ::wait4(child_, &status, WNOHANG, &usage_);
        if (ended == child_)
            break;
        if (ended < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "wait4");
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reaped_ = true;
    DetachedResult result;
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.standardOutput = slurp(capture_.path() / "stdout");
    result.standardError = slurp(capture_.path() / "stderr");
    return result;
}

}  // namespace kolla::e2e
