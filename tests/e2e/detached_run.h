#pragma once

// Runs the real binary as a batch job would: in its own session with no
// controlling terminal, standard input from /dev/null, standard output and
// standard error captured. The screen is then invisible, the run and the
// report file are what they always are.

#include <spawn.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kolla::e2e {

struct DetachedResult {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::string standardOutput;
    std::string standardError;
};

void PrintTo(const DetachedResult& result, std::ostream* stream);

// The binary's argument vector for exec: its path, then the arguments,
// ended by a null pointer.
class CommandLine {
public:
    explicit CommandLine(const std::vector<std::string>& arguments);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    char* const* argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// The signals as a shell hands them to a command it starts: each at its
// default action, none blocked, whatever the suite itself was started with
// (nohup, a job a script put in the background, a blocked signal). A test
// about an ignored signal ignores it itself after this. The first is for a
// spawn's attributes, the second for a forked child before its exec.
void startWithDefaultSignals(posix_spawnattr_t& attributes);
void takeDefaultSignals() noexcept;

DetachedResult runDetached(const std::filesystem::path& directory, const std::vector<std::string>& arguments);

// Starts the binary the same way and returns its process id at once; its
// standard output and standard error go into the given files.
int spawnDetached(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
    const std::string& outputPath, const std::string& errorPath);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes bytes into a file below the directory and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;
    // The bytes of a file below the directory, or nothing when it is missing.
    std::optional<std::string> read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

}  // namespace kolla::e2e
