#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/linux/file_calls_linux.h"

namespace kolla::testing {

// The file calls of the running system, but for those named in `failures`,
// which fail with that errno and do nothing, as the kernel fails them under
// a filter (a failed close or closedir still lets the descriptor go, as the
// kernel does). `beforeCall` runs before every call, with its name and its
// path (empty for a call on a descriptor), so that a test can change the
// names on the way as another program would.
class FakeFileCalls final : public platform::FileCalls {
public:
    int open(const char* path, int flags, mode_t mode) noexcept override;
    int close(int descriptor) noexcept override;
    ssize_t read(int descriptor, char* bytes, std::size_t size) noexcept override;
    ssize_t write(int descriptor, const char* bytes, std::size_t size) noexcept override;
    off_t seekTo(int descriptor, off_t offset) noexcept override;
    off_t currentOffset(int descriptor) noexcept override;
    int pollInput(int descriptor) noexcept override;
    int ftruncate(int descriptor, off_t length) noexcept override;
    int fstat(int descriptor, struct stat& status) noexcept override;
    int stat(const char* path, struct stat& status) noexcept override;
    int lstat(const char* path, struct stat& status) noexcept override;
    int flockExclusive(int descriptor) noexcept override;
    int lockOpenFileWholly(int descriptor) noexcept override;
    int clearNonBlocking(int descriptor) noexcept override;
    DIR* opendir(const char* path) noexcept override;
    const dirent* readdir(DIR* stream) noexcept override;
    int closedir(DIR* stream) noexcept override;

    std::map<std::string, int> failures;
    std::function<void(std::string_view call, std::string_view path)> beforeCall;
    // How often each call was made, failed or not.
    std::map<std::string, int> calls;

private:
    bool fails(const char* call) noexcept;
    void before(const char* call, const char* path) noexcept;
};

}  // namespace kolla::testing
