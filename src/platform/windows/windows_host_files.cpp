#include "platform/windows/windows_host_files.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <windows.h>

#include "platform/windows/code_page_text.h"
#include "platform/windows/host_errors_windows.h"

namespace kolla::platform {

namespace {

enum class Kind { disk, stream, characterDevice };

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

}  // namespace

struct WindowsHostFiles::OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    Kind kind = Kind::disk;
    bool readable = false;
    bool console = false;
    // Counted for pipes, which cannot tell it.
    std::uint64_t streamPosition = 0;
    // A device's byte taken by the look for the end of its input.
    std::optional<char> heldByte;
    bool inputEnded = false;
    std::optional<DWORD> savedConsoleMode;

    OpenFile() = default;
    ~OpenFile()
    {
        if (handle != INVALID_HANDLE_VALUE)
            static_cast<void>(release());
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Gives back the console's mode and closes; the first failure counts.
    std::optional<SystemError> release()
    {
        std::optional<SystemError> failed;
        if (savedConsoleMode && ::SetConsoleMode(handle, *savedConsoleMode) == 0)
            failed = lastWindowsError("SetConsoleMode", Transfer::writing);
        savedConsoleMode.reset();
        if (::CloseHandle(handle) == 0 && !failed)
            failed = lastWindowsError("CloseHandle", Transfer::writing);
        handle = INVALID_HANDLE_VALUE;
        return failed;
    }
};

WindowsHostFiles::WindowsHostFiles() = default;

WindowsHostFiles::~WindowsHostFiles() = default;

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

HostResult<FileHandle> WindowsHostFiles::openForReading(const std::string& path)
{
    return open("CreateFileW", path, Opening::existingForReading);
}

HostResult<FileHandle> WindowsHostFiles::openForOutput(const std::string& path)
{
    return open("CreateFileW", path, Opening::existingForOutput);
}

HostResult<FileHandle> WindowsHostFiles::createNew(const std::string& path)
{
    return open("CreateFileW", path, Opening::createdNew);
}

HostResult<void> WindowsHostFiles::lockExclusively(FileHandle handle)
{
    // The open for output shares the file for reading only: while the
    // handle is open, no other writer gets in.
    if (const auto file = find("lockExclusively", handle); !file)
        return std::unexpected(file.error());
    return {};
}

HostResult<FileStatus> WindowsHostFiles::status(FileHandle handle)
{
    const auto found = find("status", handle);
    if (!found)
        return std::unexpected(found.error());
    const OpenFile& file = **found;
    FileStatus result;
    switch (file.kind) {
    case Kind::characterDevice:
        result.type = FileType::characterDevice;
        break;
    case Kind::stream:
        result.type = FileType::fifo;
        break;
    case Kind::disk:
        result.type = FileType::regularFile;
        break;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(file.handle, &information) != 0) {
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            result.type = FileType::directory;
        result.volume = information.dwVolumeSerialNumber;
        result.index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
        result.linkCount = information.nNumberOfLinks;
    } else if (file.kind == Kind::disk) {
        return failure("GetFileInformationByHandle", Transfer::reading);
    } else {
        // A pipe or device without a file index is its own handle: it is
        // never the same file as another one open here.
        result.volume = std::numeric_limits<std::uint64_t>::max();
        result.index = reinterpret_cast<std::uintptr_t>(file.handle);
    }
    // Files on Windows are shared through their access lists, which the
    // open has already passed.
    result.ownedByUserOrAdministrator = true;
    return result;
}

HostResult<FileHandle> WindowsHostFiles::open(std::string_view call, const std::string& path, Opening opening)
{
    const bool reading = opening == Opening::existingForReading;
    const Transfer transfer = reading ? Transfer::reading : Transfer::writing;
    auto file = std::make_unique<OpenFile>();
    file->readable = reading;

    const std::wstring name = wideFromCodePage437(path);
    // Others may read what is open here, never write it: a report file that
    // is also an input fails whichever of the two comes second.
    // An output opens a link itself rather than what it leads to.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (reading ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    file->handle = ::CreateFileW(name.c_str(), reading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        opening == Opening::createdNew ? CREATE_NEW : OPEN_EXISTING, flags, nullptr);
    if (file->handle == INVALID_HANDLE_VALUE) {
        // An open moves no data: a disk without room for the new file
        // refuses it as DOS refused a full directory, with "access denied".
        return failure(call, Transfer::reading);
    }
    if (!reading && isLink(file->handle)) {
        SystemError refused = windowsError(call, transfer, ERROR_ACCESS_DENIED);
        refused.symbolicLink = true;
        return std::unexpected(refused);
    }

    ::SetLastError(ERROR_SUCCESS);
    const DWORD type = ::GetFileType(file->handle);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS) {
        return failure("GetFileType", transfer);
    }
    switch (type) {
    case FILE_TYPE_CHAR:
        file->kind = Kind::characterDevice;
        file->console = isConsole(file->handle);
        break;
    case FILE_TYPE_PIPE:
        file->kind = Kind::stream;
        break;
    default:
        file->kind = Kind::disk;
        break;
    }

    while (files_.contains(nextHandle_))
        nextHandle_ = nextHandle_ == std::numeric_limits<FileHandle>::max() ? 5 : nextHandle_ + 1;
    const FileHandle handle = nextHandle_;
    files_.emplace(handle, std::move(file));
    nextHandle_ = handle == std::numeric_limits<FileHandle>::max() ? 5 : handle + 1;
    return handle;
}

HostResult<WindowsHostFiles::OpenFile*> WindowsHostFiles::find(std::string_view call, FileHandle handle)
{
    const auto found = files_.find(handle);
    if (found == files_.end())
        return failure(call, Transfer::reading, ERROR_INVALID_HANDLE);
    return found->second.get();
}

HostResult<bool> WindowsHostFiles::inputMayFollow(OpenFile& file)
{
    if (file.heldByte)
        return true;
    if (file.inputEnded || !file.readable)
        return false;
    // The keyboard ends when the user says so, which no look ahead can
    // learn without waiting for a key.
    if (file.console)
        return true;

    char byte = 0;
    DWORD got = 0;
    if (::ReadFile(file.handle, &byte, 1, &got, nullptr) == 0)
        return failure("ReadFile", Transfer::reading);
    if (got == 0) {
        file.inputEnded = true;
        return false;
    }
    file.heldByte = byte;
    return true;
}

HostResult<std::uint16_t> WindowsHostFiles::deviceInformation(FileHandle handle)
{
    const auto file = find("deviceInformation", handle);
    if (!file)
        return std::unexpected(file.error());
    if ((*file)->kind != Kind::characterDevice)
        return 0;
    const auto mayFollow = inputMayFollow(**file);
    if (!mayFollow)
        return std::unexpected(mayFollow.error());
    return static_cast<std::uint16_t>(characterDeviceBit | (*mayFollow ? notAtEndOfInputBit : 0));
}

HostResult<void> WindowsHostFiles::setRawMode(FileHandle handle)
{
    const auto file = find("setRawMode", handle);
    if (!file)
        return std::unexpected(file.error());
    OpenFile& open = **file;
    if (!open.console)
        return {};
    DWORD mode = 0;
    if (::GetConsoleMode(open.handle, &mode) == 0)
        return failure("GetConsoleMode", Transfer::reading);
    if (!open.savedConsoleMode)
        open.savedConsoleMode = mode;
    // Keys come one by one and unechoed; Ctrl+C stays the break request.
    const DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    if (::SetConsoleMode(open.handle, raw) == 0)
        return failure("SetConsoleMode", Transfer::reading);
    return {};
}

HostResult<void> WindowsHostFiles::seek(FileHandle handle, std::uint64_t position)
{
    const auto file = find("seek", handle);
    if (!file)
        return std::unexpected(file.error());
    switch ((*file)->kind) {
    case Kind::characterDevice:
        return {};
    case Kind::stream:
        if (position == (*file)->streamPosition)
            return {};
        return failure("seek", Transfer::reading, ERROR_SEEK_ON_DEVICE);
    case Kind::disk:
        break;
    }
    if (position > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
        return failure("SetFilePointerEx", Transfer::reading, ERROR_NEGATIVE_SEEK);
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(position);
    if (::SetFilePointerEx((*file)->handle, distance, nullptr, FILE_BEGIN) == 0)
        return failure("SetFilePointerEx", Transfer::reading);
    return {};
}

HostResult<std::size_t> WindowsHostFiles::read(FileHandle handle, std::span<char> into)
{
    const auto found = find("read", handle);
    if (!found)
        return std::unexpected(found.error());
    OpenFile& file = **found;
    if (into.empty())
        return 0;

    if (file.kind == Kind::characterDevice) {
        if (file.heldByte) {
            into[0] = *file.heldByte;
            file.heldByte.reset();
            return 1;
        }
        if (file.inputEnded)
            return 0;
    }

    std::size_t total = 0;
    while (total < into.size()) {
        const auto wanted = static_cast<DWORD>(std::min(into.size() - total, largestTransfer));
        DWORD got = 0;
        if (::ReadFile(file.handle, into.data() + total, wanted, &got, nullptr) == 0) {
            const DWORD errorCode = ::GetLastError();
            // The writer of a pipe has closed it: its data is complete.
            if (errorCode == ERROR_BROKEN_PIPE || errorCode == ERROR_HANDLE_EOF)
                break;
            if (total > 0)
                break;  // the error comes again with the next read
            return failure("ReadFile", Transfer::reading, errorCode);
        }
        if (got == 0) {
            if (file.kind == Kind::characterDevice)
                file.inputEnded = true;
            break;
        }
        total += got;
        // A pipe or device gives what it has; waiting for more could stall
        // a producer that waits for this program.
        if (file.kind != Kind::disk)
            break;
    }
    file.streamPosition += total;
    return total;
}

HostResult<std::size_t> WindowsHostFiles::write(FileHandle handle, std::string_view bytes)
{
    const auto found = find("write", handle);
    if (!found)
        return std::unexpected(found.error());
    OpenFile& file = **found;

    std::size_t total = 0;
    while (total < bytes.size()) {
        const auto wanted = static_cast<DWORD>(std::min(bytes.size() - total, largestTransfer));
        DWORD put = 0;
        if (::WriteFile(file.handle, bytes.data() + total, wanted, &put, nullptr) == 0) {
            const DWORD errorCode = ::GetLastError();
            if (isOutOfSpace(errorCode))
                break;
            return failure("WriteFile", Transfer::writing, errorCode);
        }
        if (put == 0)
            break;
        total += put;
    }
    file.streamPosition += total;
    return total;
}

HostResult<void> WindowsHostFiles::setEndOfFile(FileHandle handle)
{
    const auto file = find("setEndOfFile", handle);
    if (!file)
        return std::unexpected(file.error());
    if ((*file)->kind != Kind::disk)
        return {};
    if (::SetEndOfFile((*file)->handle) == 0)
        return failure("SetEndOfFile", Transfer::writing);
    return {};
}

HostResult<void> WindowsHostFiles::close(FileHandle handle)
{
    const auto found = files_.find(handle);
    if (found == files_.end())
        return failure("close", Transfer::writing, ERROR_INVALID_HANDLE);
    const std::unique_ptr<OpenFile> file = std::move(found->second);
    files_.erase(found);
    // The handle is gone even when closing it reports an error.
    if (const std::optional<SystemError> failed = file->release())
        return std::unexpected(*failed);
    return {};
}

}  // namespace kolla::platform
