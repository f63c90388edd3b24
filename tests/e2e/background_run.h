#pragma once

// Runs the real binary detached, as runDetached does, but in the background:
// the test can act while it runs (kill it, change its input files) and waits
// for it with a time limit, so that a run that hangs fails the test instead
// of hanging it.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/detached_run.h"

namespace kolla::e2e {

class BackgroundRun {
public:
    BackgroundRun(const std::filesystem::path& directory, const std::vector<std::string>& arguments);
    // A run still going is killed and reaped.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    void signal(int number);
    // The outcome, or nothing when the run has not ended within the limit.
    std::optional<DetachedResult> waitFor(std::chrono::milliseconds limit);
    // What the ended run used, its peak resident memory among it.
    const rusage& usage() const { return usage_; }

private:
    TemporaryDirectory capture_;
    pid_t child_ = -1;
    bool reaped_ = false;
    rusage usage_{};
};

}  // namespace kolla::e2e
