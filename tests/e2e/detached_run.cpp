/*
 * Starts the program under test in a session of its own, collects how it ended and what it wrote,
 * and provides scratch directories. runDetached creates a temporary directory for the two output
 * files, has spawnDetached start the child, waits for it, and reads the files back before that
 * directory is removed. spawnDetached relies on CommandLine for the argument vector and on
 * startWithDefaultSignals for the signal attributes; takeDefaultSignals makes the same reset from
 * inside a running process.
 */
#include "e2e/detached_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "support/bytes.h"
#include "support/file_bytes.h"

extern char** environ;

namespace kolla::e2e {

namespace {

// The posix_spawn family returns its error number instead of setting errno, so the result itself
// becomes the error code.
void check(int result, const char* what)
{
    if (result != 0)
        throw std::system_error(result, std::generic_category(), what);
}

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& arguments) : words_{KOLLA_BINARY}
{
    words_.insert(words_.end(), arguments.begin(), arguments.end());
    // Pointers are taken only once words_ is complete: a later insertion could move the strings
    // and leave them dangling. Two arguments give three words and four pointers.
    for (std::string& word : words_)
        pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
}

void startWithDefaultSignals(posix_spawnattr_t& attributes)
{
    sigset_t every;
    sigfillset(&every);
    check(posix_spawnattr_setsigdefault(&attributes, &every), "signal defaults");
    sigset_t none;
    sigemptyset(&none);
    check(posix_spawnattr_setsigmask(&attributes, &none), "signal mask");
    // Setting flags replaces the whole set, so the current ones are read and extended; otherwise
    // the POSIX_SPAWN_SETSID set by spawnDetached would be lost.
    short flags = 0;
    check(posix_spawnattr_getflags(&attributes, &flags), "flags");
    check(posix_spawnattr_setflags(&attributes,
              static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK)),
        "flags");
}

void takeDefaultSignals() noexcept
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    // SIGKILL, SIGSTOP and the C library's own signals refuse; they need nothing.
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaultAction, nullptr);
    // Unblocking comes last, so a signal held back until now meets the default action and not an
    // inherited handler.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

int spawnDetached(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
    const std::string& outputPath, const std::string& errorPath)
{
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "file actions");
    check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0), "stdin");
    check(posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        "stdout");
    check(posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        "stderr");
    // File actions run in the order they were added: relative output paths are resolved before the
    // child changes directory.
    check(posix_spawn_file_actions_addchdir_np(&actions, directory.c_str()), "chdir");
    posix_spawnattr_t attributes;
    check(posix_spawnattr_init(&attributes), "attributes");
    // A new session has no controlling terminal, so /dev/tty cannot be opened.
    check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID), "setsid");
    startWithDefaultSignals(attributes);

    CommandLine command(arguments);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, KOLLA_BINARY, &actions, &attributes, command.argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Checked only after both objects are destroyed, so a failed spawn releases them too. On
    // success the caller has to wait for the child.
    check(spawned, "spawn");
    return child;
}

// GoogleTest finds this by argument-dependent lookup when an assertion prints a result. A
// default-constructed one prints as "signal 0".
void PrintTo(const DetachedResult& result, std::ostream* stream)
{
    if (result.exited)
        *stream << "exit " << result.exitCode;
    else
        *stream << "signal " << result.signal;
    *stream << "\nstandard output: " << testing::printableBytes(result.standardOutput)
            << "\nstandard error: " << testing::printableBytes(result.standardError);
}

DetachedResult runDetached(const std::filesystem::path& directory, const std::vector<std::string>& arguments)
{
    TemporaryDirectory capture;
    const std::string outputPath = (capture.path() / "stdout").string();
    const std::string errorPath = (capture.path() / "stderr").string();
    const pid_t child = spawnDetached(directory, arguments, outputPath, errorPath);

    int status = 0;
    // A signal handled by the test process can interrupt the wait; the child is still running
    // then, so wait again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    DetachedResult result;
    // Exit code 61 gives true, 61 and 0; death by SIGKILL gives false, -1 and 9.
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.standardOutput = testing::fileBytes(outputPath);
    result.standardError = testing::fileBytes(errorPath);
    return result;
}

TemporaryDirectory::TemporaryDirectory()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "kolla-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The overloads taking an error code report failure through it, so no exception leaves the
    // destructor.
    std::error_code ignored;
    // Tests may leave read-only files or directories behind.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryDirectory::write(const std::string& name, const std::string& bytes) const
{
    // The name must be relative, since an absolute one would replace path_. Missing parent
    // directories are created.
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

std::optional<std::string> TemporaryDirectory::read(const std::string& name) const
{
    const std::filesystem::path file = path_ / name;
    // An empty file yields an empty string, which callers can tell apart from a missing one.
    if (!std::filesystem::exists(file))
        return std::nullopt;
    return testing::fileBytes(file);
}

}  // namespace kolla::e2e
