/*
 * Starts a child process with its output captured in files, and lets a test signal it, poll for
 * its end and collect the outcome. Once waitFor has reaped the child, reaped_ keeps signal and the
 * destructor off its process id, which the system may have given to another process.
 */
#include "e2e/background_run.h"
#include "support/file_bytes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace kolla::e2e {

namespace {

}  // namespace

// capture_ is declared before child_, so its directory exists when the spawn needs the paths.
BackgroundRun::BackgroundRun(const std::filesystem::path& directory, const std::vector<std::string>& arguments)
    : child_(spawnDetached(directory, arguments, (capture_.path() / "stdout").string(),
          (capture_.path() / "stderr").string()))
{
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
        // Checked after the poll, so even a limit of 0 polls once. A timeout leaves the child
        // running, and waitFor can be called again.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reaped_ = true;
    DetachedResult result;
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.standardOutput = testing::fileBytes(capture_.path() / "stdout");
    result.standardError = testing::fileBytes(capture_.path() / "stderr");
    return result;
}

}  // namespace kolla::e2e
