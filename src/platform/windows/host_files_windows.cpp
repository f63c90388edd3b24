#include "platform/windows/host_files_windows.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <windows.h>

#include "platform/windows/code_set_windows.h"
#include "platform/windows/host_errors_windows.h"

namespace kolla::platform {

namespace {

std::unexpected<SystemError> failure(std::string_view call, Transfer transfer)
{
    return std::unexpected(lastWindowsError(call, transfer));
}

std::unexpected<SystemError> failure(std::string_view call, Transfer transfer, DWORD errorCode)
{
    return std::unexpected(windowsError(call, transfer, errorCode));
}

// A full disk or quota leaves the bytes that fit: the write reports them as
// a short count.
bool isOutOfSpace(DWORD errorCode)
{
    return errorCode == ERROR_DISK_FULL || errorCode == ERROR_HANDLE_DISK_FULL || errorCode == diskQuotaExceeded;
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// A symbolic link or a junction; other reparse points, such as files kept
// in the cloud, are files.
bool isLink(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO information{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &information, sizeof information) == 0)
        return false;
    return (information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (information.ReparseTag == IO_REPARSE_TAG_SYMLINK || information.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// One ReadFile or WriteFile moves at most this much.
constexpr std::size_t largestTransfer = std::numeric_limits<DWORD>::max() / 2 + 1;

// A handle of the file layer. A console put in raw mode is given back its
// mode before the handle is closed.
class WindowsFile final : public NativeFile {
public:
    WindowsFile(HANDLE handle, HandleKind kind) : handle_(handle), kind_(kind)
    {
        console_ = kind == HandleKind::characterDevice && isConsole(handle);
    }
    ~WindowsFile() override
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            static_cast<void>(close());
    }
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;

    HandleKind kind() const override { return kind_; }

    HostResult<std::size_t> readSome(std::span<char> into) override
    {
        const auto wanted = static_cast<DWORD>(std::min(into.size(), largestTransfer));
        DWORD got = 0;
        if (::ReadFile(handle_, into.data(), wanted, &got, nullptr) == 0) {
            const DWORD errorCode = ::GetLastError();
            // The writer of a pipe has closed it: its data is complete.
            if (errorCode == ERROR_BROKEN_PIPE || errorCode == ERROR_HANDLE_EOF)
                return 0;
            return failure("ReadFile", Transfer::reading, errorCode);
        }
        return got;
    }

    HostResult<std::size_t> writeSome(std::string_view bytes) override
    {
        const auto wanted = static_cast<DWORD>(std::min(bytes.size(), largestTransfer));
        DWORD put = 0;
        if (::WriteFile(handle_, bytes.data(), wanted, &put, nullptr) == 0) {
            const DWORD errorCode = ::GetLastError();
            if (isOutOfSpace(errorCode))
                return 0;
            return failure("WriteFile", Transfer::writing, errorCode);
        }
        return put;
    }

    HostResult<void> seekTo(std::uint64_t position) override
    {
        if (position > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
            return failure("SetFilePointerEx", Transfer::reading, ERROR_NEGATIVE_SEEK);
        LARGE_INTEGER distance{};
        distance.QuadPart = static_cast<LONGLONG>(position);
        if (::SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN) == 0)
            return failure("SetFilePointerEx", Transfer::reading);
        return {};
    }

    // The keyboard ends when the user says so, which no look ahead can learn
    // without waiting for a key; any other device is read at once.
    HostResult<bool> inputReady() override { return !console_; }

    HostResult<FileStatus> status() override
    {
        FileStatus result;
        switch (kind_) {
        case HandleKind::characterDevice:
            result.type = FileType::characterDevice;
            break;
        case HandleKind::stream:
            result.type = FileType::fifo;
            break;
        case HandleKind::disk:
            result.type = FileType::regularFile;
            break;
        }
        BY_HANDLE_FILE_INFORMATION information{};
        if (::GetFileInformationByHandle(handle_, &information) != 0) {
            if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                result.type = FileType::directory;
            result.volume = information.dwVolumeSerialNumber;
            result.index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
            result.linkCount = information.nNumberOfLinks;
        } else if (kind_ == HandleKind::disk) {
            return failure("GetFileInformationByHandle", Transfer::reading);
        } else {
            // A pipe or device without a file index is its own handle: it is
            // never the same file as another one open here.
            result.volume = std::numeric_limits<std::uint64_t>::max();
            result.index = reinterpret_cast<std::uintptr_t>(handle_);
        }
        // Files on Windows are shared through their access lists, which the
        // open has already passed.
        result.ownedByUserOrAdministrator = true;
        return result;
    }

    // The open for output already shares the file for reading only, which
    // keeps other writers on Windows out; the lock is for those that share
    // by locks alone, as a file server or wine takes them to Unix locks.
    HostResult<void> lockExclusively() override
    {
        OVERLAPPED fromTheStart{};
        constexpr DWORD wholeRange = std::numeric_limits<DWORD>::max();
        if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, wholeRange, wholeRange,
                &fromTheStart) != 0)
            return {};
        const DWORD errorCode = ::GetLastError();
        if (errorCode == ERROR_LOCK_VIOLATION)
            return std::unexpected(SystemError{"LockFileEx", static_cast<int>(errorCode), dos::lockViolation});
        // A file system without locks.
        if (errorCode == ERROR_INVALID_FUNCTION || errorCode == ERROR_NOT_SUPPORTED)
            return {};
        return failure("LockFileEx", Transfer::writing, errorCode);
    }

    HostResult<void> setRawMode() override
    {
        if (!console_)
            return {};
        DWORD mode = 0;
        if (::GetConsoleMode(handle_, &mode) == 0)
            return failure("GetConsoleMode", Transfer::reading);
        if (!savedConsoleMode_)
            savedConsoleMode_ = mode;
        // Keys come one by one and unechoed; Ctrl+C stays the break request.
        const DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
        if (::SetConsoleMode(handle_, raw) == 0)
            return failure("SetConsoleMode", Transfer::reading);
        return {};
    }

    HostResult<void> setEndOfFile() override
    {
        if (::SetEndOfFile(handle_) == 0)
            return failure("SetEndOfFile", Transfer::writing);
        return {};
    }

    // Gives back the console's mode and closes; the first failure counts.
    HostResult<void> close() override
    {
        std::optional<SystemError> failed;
        if (savedConsoleMode_ && ::SetConsoleMode(handle_, *savedConsoleMode_) == 0)
            failed = lastWindowsError("SetConsoleMode", Transfer::writing);
        savedConsoleMode_.reset();
        if (::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) == 0 && !failed)
            failed = lastWindowsError("CloseHandle", Transfer::writing);
        if (failed)
            return std::unexpected(*failed);
        return {};
    }

private:
    HANDLE handle_;
    HandleKind kind_;
    bool console_ = false;
    std::optional<DWORD> savedConsoleMode_;
};

// Closes a handle that the layer has not taken yet.
struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

}  // namespace

WindowsHostFiles::WindowsHostFiles()
    : HostFileLayer(ErrorNumbers{.invalidHandle = ERROR_INVALID_HANDLE, .illegalSeek = ERROR_SEEK_ON_DEVICE})
{
}

std::size_t WindowsHostFiles::longestPath() const
{
    return MAX_PATH - 1;
}

HostResult<void> WindowsHostFiles::forEachEntry(const std::string& directory,
    const std::function<void(std::string_view)>& visit)
{
    std::wstring pattern = wideFromCodePage437(directory);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD errorCode = ::GetLastError();
        // Only a drive's root can be without even "." and "..".
        if (errorCode == ERROR_FILE_NOT_FOUND)
            return {};
        return failure("FindFirstFileExW", Transfer::reading, errorCode);
    }
    std::optional<SystemError> failed;
    for (;;) {
        const std::wstring_view name = entry.cFileName;
        // A name that code page 437 cannot spell equals no name given here.
        if (name != L"." && name != L"..") {
            if (const std::optional<std::string> bytes = codePage437FromWide(name))
                visit(*bytes);
        }
        if (::FindNextFileW(search, &entry) == 0) {
            if (const DWORD errorCode = ::GetLastError(); errorCode != ERROR_NO_MORE_FILES)
                failed = windowsError("FindNextFileW", Transfer::reading, errorCode);
            break;
        }
    }
    ::FindClose(search);
    if (failed)
        return std::unexpected(*failed);
    return {};
}

HostResult<FileStatus> WindowsHostFiles::statusOfName(const std::string& path)
{
    // Opened for its attributes only, sharing everything, so that no open of
    // the file, this program's included, keeps it out; a link or another
    // reparse point is opened itself.
    const std::wstring name = wideFromCodePage437(path);
    const HANDLE opened = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return failure("CreateFileW", Transfer::reading);
    const std::unique_ptr<void, HandleCloser> handle{opened};
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(opened, &information) == 0)
        return failure("GetFileInformationByHandle", Transfer::reading);
    FileStatus result;
    if (isLink(opened))
        result.type = FileType::other;
    else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        result.type = FileType::directory;
    result.volume = information.dwVolumeSerialNumber;
    result.index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    result.linkCount = information.nNumberOfLinks;
    // Access lists decide who may use a file; no directory here lets one
    // user plant a file for another as a sticky one does.
    return result;
}

HostResult<std::unique_ptr<NativeFile>> WindowsHostFiles::openNative(const std::string& path, OpenMode mode)
{
    const bool reading = mode == OpenMode::reading;
    const Transfer transfer = reading ? Transfer::reading : Transfer::writing;
    constexpr std::string_view call = "CreateFileW";

    const std::wstring name = wideFromCodePage437(path);
    // Others may read what is open here, never write it: a report file that
    // is also an input fails whichever of the two comes second.
    // An output opens a link itself rather than what it leads to.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (reading ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE opened = ::CreateFileW(name.c_str(), reading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        mode == OpenMode::createNew ? CREATE_NEW : OPEN_EXISTING, flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        // An open moves no data: a disk without room for the new file
        // refuses it as DOS refused a full directory, with "access denied".
        return failure(call, Transfer::reading);
    }
    std::unique_ptr<void, HandleCloser> handle{opened};
    if (!reading && isLink(opened)) {
        SystemError refused = windowsError(call, transfer, ERROR_ACCESS_DENIED);
        refused.symbolicLink = true;
        return std::unexpected(refused);
    }

    ::SetLastError(ERROR_SUCCESS);
    const DWORD type = ::GetFileType(opened);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS)
        return failure("GetFileType", transfer);
    HandleKind kind = HandleKind::disk;
    if (type == FILE_TYPE_CHAR)
        kind = HandleKind::characterDevice;
    else if (type == FILE_TYPE_PIPE)
        kind = HandleKind::stream;
    auto file = std::make_unique<WindowsFile>(opened, kind);
    static_cast<void>(handle.release());
    return file;
}

}  // namespace kolla::platform
