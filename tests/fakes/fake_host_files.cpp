#include "fakes/fake_host_files.h"

#include <algorithm>
#include <cstdint>

#include "platform/host_errors.h"

namespace kolla::testing {

using platform::FileHandle;
using platform::HostResult;
using platform::SystemError;
using platform::Transfer;

namespace {

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::unexpected<SystemError> failure(std::string_view call, Transfer transfer, int errorNumber)
{
    return std::unexpected(platform::hostError(call, transfer, errorNumber));
}

}  // namespace

void FakeHostFiles::addNode(const std::string& path, Node node)
{
    const std::string parent = parentOf(path);
    if (parent != "." && parent != "/" && !nodes_.contains(parent))
        addDirectory(parent);
    nodes_[path] = std::make_shared<Node>(std::move(node));
}

FakeHostFiles::Node& FakeHostFiles::node(const std::string& path) const
{
    return *nodes_.at(path);
}

void FakeHostFiles::addFile(const std::string& path, std::string bytes)
{
    addNode(path, Node{Kind::file, std::move(bytes)});
}

void FakeHostFiles::addDirectory(const std::string& path)
{
    addNode(path, Node{Kind::directory});
}

void FakeHostFiles::addPipe(const std::string& path, std::string bytes, std::size_t chunkSize)
{
    Node pipe{Kind::pipe, std::move(bytes)};
    pipe.chunkSize = chunkSize;
    addNode(path, std::move(pipe));
}

void FakeHostFiles::addDevice(const std::string& path, std::string input)
{
    addNode(path, Node{Kind::device, std::move(input)});
}

void FakeHostFiles::addBlockDevice(const std::string& path, std::string bytes)
{
    addNode(path, Node{Kind::blockDevice, std::move(bytes)});
}

void FakeHostFiles::addSymbolicLink(const std::string& path, const std::string& target)
{
    addNode(path, Node{Kind::symbolicLink, target});
}

void FakeHostFiles::addHardLink(const std::string& path, const std::string& existing)
{
    const std::shared_ptr<Node> shared = nodes_.at(existing);
    addNode(path, Node{});
    nodes_[path] = shared;
}

void FakeHostFiles::giveToAnotherUser(const std::string& path)
{
    node(path).ownedByAnotherUser = true;
}

void FakeHostFiles::makeReadOnly(const std::string& path)
{
    node(path).readOnly = true;
}

void FakeHostFiles::remove(const std::string& path)
{
    nodes_.erase(path);
}

void FakeHostFiles::failOpen(const std::string& path, int errorNumber)
{
    faults_[path].openError = errorNumber;
}

void FakeHostFiles::failCreate(const std::string& path, int errorNumber)
{
    faults_[path].createError = errorNumber;
}

void FakeHostFiles::beforeCreate(const std::string& path, std::function<void()> action)
{
    faults_[path].beforeCreate = std::move(action);
}

void FakeHostFiles::failRead(const std::string& path, int callNumber, int errorNumber)
{
    faults_[path].failingRead = callNumber;
    faults_[path].readError = errorNumber;
}

void FakeHostFiles::limitWrites(const std::string& path, std::size_t bytes)
{
    faults_[path].writableBytes = bytes;
}

void FakeHostFiles::failWrites(const std::string& path, int errorNumber)
{
    faults_[path].writeError = errorNumber;
}

void FakeHostFiles::failClose(const std::string& path, int errorNumber)
{
    faults_[path].closeError = errorNumber;
}

bool FakeHostFiles::exists(const std::string& path) const
{
    return nodes_.contains(path);
}

std::string FakeHostFiles::contents(const std::string& path) const
{
    const Node* found = &node(path);
    while (found->kind == Kind::symbolicLink)
        found = &node(found->bytes);
    return found->kind == Kind::device ? found->deviceOutput : found->bytes;
}

std::vector<std::size_t> FakeHostFiles::writeSizes(const std::string& path) const
{
    const auto found = faults_.find(path);
    return found == faults_.end() ? std::vector<std::size_t>{} : found->second.writeSizes;
}

bool FakeHostFiles::inRawMode(const std::string& path) const
{
    return node(path).rawMode;
}

bool FakeHostFiles::isDirectory(const std::string& path) const
{
    if (path == "." || path == "/")
        return true;
    const auto found = nodes_.find(path);
    return found != nodes_.end() && found->second->kind == Kind::directory;
}

// Why a path that is not there cannot be opened: its file or its directory.
std::optional<SystemError> FakeHostFiles::missingError(std::string_view call, const std::string& path) const
{
    const std::string parent = parentOf(path);
    if (isDirectory(parent))
        return std::nullopt;
    if (nodes_.contains(parent))
        return platform::hostError(call, Transfer::reading, ENOTDIR);
    return platform::pathNotFound(call, ENOENT);
}

HostResult<void> FakeHostFiles::forEachEntry(const std::string& directory,
    const std::function<void(std::string_view)>& visit)
{
    if (!isDirectory(directory))
        return failure("opendir", Transfer::reading, nodes_.contains(directory) ? ENOTDIR : ENOENT);
    for (const auto& [path, node] : nodes_) {
        if (parentOf(path) == directory)
            visit(std::string_view{path}.substr(directory == "." ? 0 : path.rfind('/') + 1));
    }
    return {};
}

HostResult<FileHandle> FakeHostFiles::handOut(const std::string& path, std::shared_ptr<Node> node, bool forWriting)
{
    handles_[nextHandle_] = OpenFile{path, std::move(node), forWriting, 0};
    return nextHandle_++;
}

HostResult<FileHandle> FakeHostFiles::open(std::string_view call, const std::string& path, bool forWriting)
{
    // As on the host, an open moves no data.
    if (const auto fault = faults_.find(path); fault != faults_.end() && fault->second.openError)
        return failure(call, Transfer::reading, *fault->second.openError);
    if (const auto missing = missingError(call, path))
        return std::unexpected(*missing);

    std::string target = path;
    for (int hop = 0;; ++hop) {
        const auto found = nodes_.find(target);
        if (found == nodes_.end())
            return failure(call, Transfer::reading, ENOENT);
        Node& node = *found->second;
        if (node.kind == Kind::symbolicLink) {
            if (forWriting) {
                SystemError refused = platform::hostError(call, Transfer::reading, EACCES);
                refused.hostError = ELOOP;
                refused.symbolicLink = true;
                return std::unexpected(refused);
            }
            constexpr int mostHops = 8;
            if (hop == mostHops)
                return failure(call, Transfer::reading, ELOOP);
            target = node.bytes;
            continue;
        }
        if (node.kind == Kind::directory)
            return failure(call, Transfer::reading, EISDIR);
        if (forWriting && node.readOnly)
            return failure(call, Transfer::reading, EACCES);
        if (forWriting && opensExcludeOtherWriters &&
            std::ranges::any_of(handles_, [&found](const auto& open) { return open.second.node == found->second; }))
            return failure(call, Transfer::reading, ETXTBSY);
        return handOut(path, found->second, forWriting);
    }
}

HostResult<FileHandle> FakeHostFiles::openForReading(const std::string& path)
{
    return open("open", path, false);
}

HostResult<FileHandle> FakeHostFiles::openForOutput(const std::string& path)
{
    return open("open", path, true);
}

HostResult<FileHandle> FakeHostFiles::createNew(const std::string& path)
{
    Faults& faults = faults_[path];
    if (faults.beforeCreate)
        faults.beforeCreate();
    if (faults.openError)
        return failure("create", Transfer::reading, *faults.openError);
    if (faults.createError)
        return failure("create", Transfer::reading, *faults.createError);
    if (const auto missing = missingError("create", path))
        return std::unexpected(*missing);
    if (nodes_.contains(path))
        return failure("create", Transfer::reading, EEXIST);
    addNode(path, Node{Kind::file});
    return handOut(path, nodes_.at(path), true);
}

HostResult<void> FakeHostFiles::lockExclusively(FileHandle handle)
{
    const auto file = find("flock", handle);
    if (!file)
        return std::unexpected(file.error());
    Node& node = *(*file)->node;
    if (node.lockedBy && *node.lockedBy != handle)
        return std::unexpected(SystemError{"flock", EWOULDBLOCK, dos::lockViolation});
    node.lockedBy = handle;
    return {};
}

HostResult<platform::FileStatus> FakeHostFiles::status(FileHandle handle)
{
    const auto file = find("fstat", handle);
    if (!file)
        return std::unexpected(file.error());
    const std::shared_ptr<Node>& node = (*file)->node;
    platform::FileStatus status;
    switch (node->kind) {
    case Kind::file:
        status.type = platform::FileType::regularFile;
        break;
    case Kind::directory:
        status.type = platform::FileType::directory;
        break;
    case Kind::pipe:
        status.type = platform::FileType::fifo;
        break;
    case Kind::device:
        status.type = platform::FileType::characterDevice;
        break;
    case Kind::blockDevice:
        status.type = platform::FileType::blockDevice;
        break;
    case Kind::symbolicLink:
        status.type = platform::FileType::other;
        break;
    }
    status.volume = 1;
    status.index = reinterpret_cast<std::uintptr_t>(node.get());
    status.linkCount = static_cast<std::uint64_t>(
        std::ranges::count_if(nodes_, [&](const auto& entry) { return entry.second == node; }));
    status.ownedByUserOrAdministrator = !node->ownedByAnotherUser;
    return status;
}

HostResult<FakeHostFiles::OpenFile*> FakeHostFiles::find(std::string_view call, FileHandle handle)
{
    const auto found = handles_.find(handle);
    if (found == handles_.end())
        return failure(call, Transfer::reading, EBADF);
    return &found->second;
}

HostResult<std::uint16_t> FakeHostFiles::deviceInformation(FileHandle handle)
{
    const auto file = find("deviceInformation", handle);
    if (!file)
        return std::unexpected(file.error());
    const Node& node = *(*file)->node;
    if (node.kind != Kind::device)
        return 0;
    const bool inputLeft = !(*file)->forWriting && node.deviceInputPosition < node.bytes.size();
    return static_cast<std::uint16_t>(platform::characterDeviceBit | (inputLeft ? platform::notAtEndOfInputBit : 0));
}

HostResult<void> FakeHostFiles::setRawMode(FileHandle handle)
{
    const auto file = find("setRawMode", handle);
    if (!file)
        return std::unexpected(file.error());
    Node& node = *(*file)->node;
    if (node.kind == Kind::device)
        node.rawMode = true;
    return {};
}

HostResult<void> FakeHostFiles::seek(FileHandle handle, std::uint64_t position)
{
    const auto file = find("seek", handle);
    if (!file)
        return std::unexpected(file.error());
    const Node& node = *(*file)->node;
    if (node.kind == Kind::pipe && position != (*file)->position)
        return failure("seek", Transfer::reading, ESPIPE);
    if (node.kind != Kind::device)
        (*file)->position = position;
    return {};
}

HostResult<std::size_t> FakeHostFiles::read(FileHandle handle, std::span<char> into)
{
    const auto found = find("read", handle);
    if (!found)
        return std::unexpected(found.error());
    OpenFile& file = **found;
    if (file.forWriting)
        return failure("read", Transfer::reading, EBADF);
    Faults& faults = faults_[file.path];
    if (++faults.readCalls == faults.failingRead)
        return failure("read", Transfer::reading, faults.readError);

    Node& node = *file.node;
    if (node.kind == Kind::device) {
        if (into.empty() || node.deviceInputPosition >= node.bytes.size())
            return 0;
        into[0] = node.bytes[node.deviceInputPosition++];
        return 1;
    }
    const std::size_t start = std::min<std::uint64_t>(file.position, node.bytes.size());
    std::size_t count = std::min(into.size(), node.bytes.size() - start);
    if (node.kind == Kind::pipe)
        count = std::min(count, node.chunkSize);
    std::copy_n(node.bytes.begin() + static_cast<std::ptrdiff_t>(start), count, into.begin());
    file.position = start + count;
    return count;
}

HostResult<std::size_t> FakeHostFiles::write(FileHandle handle, std::string_view bytes)
{
    const auto found = find("write", handle);
    if (!found)
        return std::unexpected(found.error());
    OpenFile& file = **found;
    if (!file.forWriting)
        return failure("write", Transfer::writing, EBADF);
    Faults& faults = faults_[file.path];
    faults.writeSizes.push_back(bytes.size());
    if (faults.writeError)
        return failure("write", Transfer::writing, *faults.writeError);

    std::size_t count = bytes.size();
    if (faults.writableBytes) {
        count = std::min(count, *faults.writableBytes);
        *faults.writableBytes -= count;
    }
    Node& node = *file.node;
    if (node.kind == Kind::device) {
        node.deviceOutput.append(bytes.substr(0, count));
        return count;
    }
    const std::size_t start = file.position;
    if (node.bytes.size() < start + count)
        node.bytes.resize(start + count);
    std::copy_n(bytes.begin(), count, node.bytes.begin() + static_cast<std::ptrdiff_t>(start));
    file.position = start + count;
    return count;
}

HostResult<void> FakeHostFiles::setEndOfFile(FileHandle handle)
{
    const auto file = find("setEndOfFile", handle);
    if (!file)
        return std::unexpected(file.error());
    Node& node = *(*file)->node;
    if (node.kind == Kind::file)
        node.bytes.resize((*file)->position);
    return {};
}

HostResult<void> FakeHostFiles::close(FileHandle handle)
{
    const auto file = find("close", handle);
    if (!file)
        return std::unexpected(file.error());
    const std::string path = (*file)->path;
    Node& node = *(*file)->node;
    node.rawMode = false;
    if (node.lockedBy == handle)
        node.lockedBy.reset();
    handles_.erase(handle);
    closed_.push_back(path);
    if (const auto fault = faults_.find(path); fault != faults_.end() && fault->second.closeError)
        return failure("close", Transfer::writing, *fault->second.closeError);
    return {};
}

}  // namespace kolla::testing
