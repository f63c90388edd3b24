/*
 * Keeps a file system in memory as a map from literal paths to shared nodes, beneath the host file
 * layer. An open looks at the faults of the path, then at its directory, then at the node, and
 * yields a FakeFile that shares the node but has a position of its own. Faults lie in a second map
 * keyed by path, so they can be set before a file exists and outlast its removal. Faults of whole
 * read and write calls act above the layer; write limits, raw mode and close faults act in the
 * FakeFile below it.
 */
#include "fakes/fake_host_files.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/posix/host_errors_posix.h"

namespace kolla::testing {

using platform::FileHandle;
using platform::HandleKind;
using platform::HostResult;
using platform::NativeFile;
using platform::SystemError;
using platform::Transfer;

namespace {

// "dir/a.txt" gives "dir", "a.txt" gives "." and "/dev" gives "/"; a slash at index 0 is a case of
// its own because cutting there would leave an empty parent.
std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::unexpected<SystemError> failure(std::string_view call, Transfer transfer, int errorNumber)
{
    return std::unexpected(platform::posixError(call, transfer, errorNumber));
}

}  // namespace

// An open file of the fake: a node and the position in it.
class FakeHostFiles::FakeFile final : public NativeFile {
public:
    FakeFile(FakeHostFiles& files, std::string path, std::shared_ptr<Node> node, bool forWriting)
        : files_(files), path_(std::move(path)), node_(std::move(node)), forWriting_(forWriting)
    {
        ++node_->openCount;
    }
    // Lets go of the node alone: the fake itself may be gone by now.
    ~FakeFile() override
    {
        // After close() the node has been released already; a second release would count openCount
        // down twice.
        if (open_)
            release();
    }
    // A copy would release the node at its end without ever having been counted in openCount.
    FakeFile(const FakeFile&) = delete;
    FakeFile& operator=(const FakeFile&) = delete;

    const std::string& path() const { return path_; }
    bool forWriting() const { return forWriting_; }

    HandleKind kind() const override
    {
        if (node_->kind == Kind::pipe)
            return HandleKind::stream;
        if (node_->kind == Kind::device)
            return HandleKind::characterDevice;
        // Files and block devices. Directories and links do not get here: openExisting refuses the
        // first and follows or refuses the second.
        return HandleKind::disk;
    }

    HostResult<std::size_t> readSome(std::span<char> into) override
    {
        if (forWriting_)
            return failure("read", Transfer::reading, EBADF);
        Node& node = *node_;
        // The input position of a device lies in the node, so a second handle goes on where the
        // first one stopped. Each read gives one byte however large the buffer: input "ab" reads
        // as 1, 1 and then 0 for the end.
        if (node.kind == Kind::device) {
            if (into.empty() || node.deviceInputPosition >= node.bytes.size())
                return 0;
            into[0] = node.bytes[node.deviceInputPosition++];
            return 1;
        }
        // A seek may have gone past the end. With 10 bytes and position 12, start becomes 10 and
        // count 0; without the limit the subtraction below would wrap around.
        const std::size_t start = std::min<std::uint64_t>(position_, node.bytes.size());
        std::size_t count = std::min(into.size(), node.bytes.size() - start);
        // A pipe of 10 bytes with chunkSize 4 delivers 4, 4, 2 and then 0 to a reader with a
        // larger buffer.
        if (node.kind == Kind::pipe)
            count = std::min(count, node.chunkSize);
        std::copy_n(node.bytes.begin() + static_cast<std::ptrdiff_t>(start), count, into.begin());
        position_ = start + count;
        return count;
    }

    HostResult<std::size_t> writeSome(std::string_view bytes) override
    {
        if (!forWriting_)
            return failure("write", Transfer::writing, EBADF);
        std::size_t count = bytes.size();
        // The limit is what is left for the path over all its handles and calls: with 5 left, two
        // writes of 3 bytes take 3 and 2, and later ones take 0 without an error.
        if (std::optional<std::size_t>& writable = files_.faults_[path_].writableBytes) {
            count = std::min(count, *writable);
            *writable -= count;
        }
        Node& node = *node_;
        // Output is kept apart from bytes, which hold the device's input, so nothing written is
        // read back.
        if (node.kind == Kind::device) {
            node.deviceOutput.append(bytes.substr(0, count));
            return count;
        }
        const std::size_t start = position_;
        // Grows the file before the copy and fills a gap left by a seek with zero bytes: 4 bytes,
        // position 6 and a write of 2 give 8 bytes, of which the fifth and sixth are zero.
        if (node.bytes.size() < start + count)
            node.bytes.resize(start + count);
        std::copy_n(bytes.begin(), count, node.bytes.begin() + static_cast<std::ptrdiff_t>(start));
        position_ = start + count;
        return count;
    }

    HostResult<void> seekTo(std::uint64_t position) override
    {
        // Any position is taken, past the end too; readSome and writeSome deal with it when they
        // get there.
        position_ = position;
        return {};
    }

    HostResult<bool> inputReady() override { return true; }

    HostResult<platform::FileStatus> status() override { return files_.statusOf(node_); }

    HostResult<void> lockExclusively() override
    {
        // The handle that holds the lock may take it again. Another handle on the same node,
        // through a hard link too, is refused at once and never waits.
        if (node_->lockedElsewhere || (node_->lockedBy != nullptr && node_->lockedBy != this))
            return std::unexpected(SystemError{"flock", EWOULDBLOCK, dos::lockViolation});
        node_->lockedBy = this;
        return {};
    }

    HostResult<void> setRawMode() override
    {
        if (const std::optional<int> refused = files_.faults_[path_].rawModeError)
            return failure("tcsetattr", Transfer::reading, *refused);
        node_->rawMode = true;
        return {};
    }

    HostResult<void> setEndOfFile() override
    {
        // Cuts or lengthens the file to the current position: at 4, a file of 10 bytes keeps its
        // first 4. Other kinds report success and stay as they are.
        if (node_->kind == Kind::file)
            node_->bytes.resize(position_);
        return {};
    }

    HostResult<void> close() override
    {
        // Comes before the fault is looked up, so a close that fails still gives up the node and
        // its lock and is listed in closed_.
        release();
        files_.closed_.push_back(path_);
        if (const auto fault = files_.faults_.find(path_); fault != files_.faults_.end() && fault->second.closeError)
            return failure("close", Transfer::writing, *fault->second.closeError);
        return {};
    }

private:
    // Raw mode ends when any handle on the node goes, but a lock ends only with the handle that
    // holds it.
    void release()
    {
        open_ = false;
        --node_->openCount;
        node_->rawMode = false;
        if (node_->lockedBy == this)
            node_->lockedBy = nullptr;
    }

    FakeHostFiles& files_;
    // The path as it was opened, not a link's target, so faults and closedPaths go by the name the
    // caller used.
    std::string path_;
    // Shared ownership lets an open handle go on working after remove() or after another node
    // takes its path.
    std::shared_ptr<Node> node_;
    bool forWriting_;
    bool open_ = true;
    std::uint64_t position_ = 0;
};

FakeHostFiles::FakeHostFiles() : HostFileLayer(ErrorNumbers{.invalidHandle = EBADF, .illegalSeek = ESPIPE}) {}

// Replaces whatever the path named before; handles open on the old node keep it.
void FakeHostFiles::addNode(const std::string& path, Node node)
{
    const std::string parent = parentOf(path);
    // Makes the parents from the inside out: "a/b/c.txt" adds "a/b", which first adds "a". An
    // entry of another kind is left there, so that opens beneath it give ENOTDIR.
    if (parent != "." && parent != "/" && !nodes_.contains(parent))
        addDirectory(parent);
    nodes_[path] = std::make_shared<Node>(std::move(node));
}

// Throws std::out_of_range for a path that was never added, so the setters built on it need the
// entry to exist first, unlike those that set faults.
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
    // Looked up first, so that an unknown name throws before anything is added. The empty node
    // then only serves to make the directories and gives way to the shared one.
    const std::shared_ptr<Node> shared = nodes_.at(existing);
    addNode(path, Node{});
    nodes_[path] = shared;
}

void FakeHostFiles::giveToAnotherUser(const std::string& path)
{
    node(path).owner = Owner::anotherUser;
}

void FakeHostFiles::giveToDirectoryOwner(const std::string& path)
{
    node(path).owner = Owner::directoryOwner;
}

void FakeHostFiles::giveToAdministrator(const std::string& path)
{
    node(path).owner = Owner::administrator;
}

// The name must be spelled as parentOf gives it: "." for the directory of "a.txt", and no slash at
// the end.
void FakeHostFiles::shareStickyDirectory(const std::string& directory)
{
    sharedStickyDirectories_.insert(directory);
}

void FakeHostFiles::setIdentity(const std::string& path, std::uint64_t volume, std::uint64_t index)
{
    node(path).identity = {volume, index};
}

void FakeHostFiles::makeReadOnly(const std::string& path)
{
    node(path).readOnly = true;
}

// Takes away this one name. Other hard links, entries beneath a directory and the faults of the
// path remain.
void FakeHostFiles::remove(const std::string& path)
{
    nodes_.erase(path);
}

// Stops creations as well, since createFile looks at openError too.
void FakeHostFiles::failOpen(const std::string& path, int errorNumber)
{
    faults_[path].openError = errorNumber;
}

void FakeHostFiles::failCreate(const std::string& path, int errorNumber, int times)
{
    faults_[path].createError = errorNumber;
    faults_[path].createFailures = times;
}

void FakeHostFiles::beforeCreate(const std::string& path, std::function<void()> action)
{
    faults_[path].beforeCreate = std::move(action);
}

void FakeHostFiles::afterOutputOpen(const std::string& path, std::function<void()> action)
{
    faults_[path].afterOutputOpen = std::move(action);
}

void FakeHostFiles::lockElsewhere(const std::string& path)
{
    node(path).lockedElsewhere = true;
}

void FakeHostFiles::failRead(const std::string& path, int callNumber, int errorNumber)
{
    // The count of reads is not set back: after two reads of the path, a callNumber of 3 fails the
    // very next one.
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

void FakeHostFiles::refuseRawMode(const std::string& path, int errorNumber)
{
    faults_[path].rawModeError = errorNumber;
}

bool FakeHostFiles::exists(const std::string& path) const
{
    return nodes_.contains(path);
}

std::string FakeHostFiles::contents(const std::string& path) const
{
    const Node* found = &node(path);
    // A target is looked up as a whole path of the fake, not from the link's own directory; a
    // missing one throws.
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
    // These two have no node of their own, and addNode relies on that to end its recursion.
    if (path == "." || path == "/")
        return true;
    const auto found = nodes_.find(path);
    return found != nodes_.end() && found->second->kind == Kind::directory;
}

// Why a path that is not there cannot be opened: its file or its directory.
std::optional<SystemError> FakeHostFiles::missingError(std::string_view call, const std::string& path) const
{
    const std::string parent = parentOf(path);
    // An empty result says only that the directory is there; callers still have to look for the
    // entry itself. Links are not followed here, so a parent that is a link counts as no
    // directory.
    if (isDirectory(parent))
        return std::nullopt;
    if (nodes_.contains(parent))
        return platform::posixError(call, Transfer::reading, ENOTDIR);
    return platform::pathNotFound(call, ENOENT);
}

HostResult<void> FakeHostFiles::forEachEntry(const std::string& directory,
    const std::function<void(std::string_view)>& visit)
{
    if (!isDirectory(directory))
        return failure("opendir", Transfer::reading, nodes_.contains(directory) ? ENOTDIR : ENOENT);
    for (const auto& [path, node] : nodes_) {
        // Only direct children, in the order of their paths. For "dir/a.txt" the last slash is at
        // 3 and the name starts at 4. The view points into the map's key, so visit must not remove
        // the entry it is given.
        if (parentOf(path) == directory)
            visit(std::string_view{path}.substr(directory == "." ? 0 : path.rfind('/') + 1));
    }
    return {};
}

HostResult<std::unique_ptr<NativeFile>> FakeHostFiles::openNative(const std::string& path, platform::OpenMode mode)
{
    auto opened = mode == platform::OpenMode::createNew ? createFile(path)
                                                        : openExisting(path, mode == platform::OpenMode::output);
    // The handle is already open when the action runs, so the action may remove or replace the
    // path without touching the node this handle writes to.
    if (opened && mode != platform::OpenMode::reading) {
        if (const auto fault = faults_.find(path); fault != faults_.end() && fault->second.afterOutputOpen)
            fault->second.afterOutputOpen();
    }
    return opened;
}

HostResult<platform::FileStatus> FakeHostFiles::statusOfName(const std::string& path)
{
    if (const auto missing = missingError("lstat", path))
        return std::unexpected(*missing);
    const auto found = nodes_.find(path);
    if (found == nodes_.end())
        return failure("lstat", Transfer::reading, ENOENT);
    // These two facts depend on the name's directory, not on the node, so only a status asked by
    // name carries them. A link is described itself, not its target.
    platform::FileStatus status = statusOf(found->second);
    status.inSharedStickyDirectory = sharedStickyDirectories_.contains(parentOf(path));
    const Owner owner = found->second->owner;
    status.ownedByUserOrDirectoryOwner = owner == Owner::user || owner == Owner::directoryOwner;
    return status;
}

platform::FileStatus FakeHostFiles::statusOf(const std::shared_ptr<Node>& node) const
{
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
    status.volume = node->identity ? node->identity->first : 1;
    // The node's address is the same for all its hard links and differs between nodes that live at
    // the same time.
    status.index = node->identity ? node->identity->second : reinterpret_cast<std::uintptr_t>(node.get());
    // Counts the names in the map, so a file removed while open has a count of 0.
    status.linkCount = static_cast<std::uint64_t>(
        std::ranges::count_if(nodes_, [&](const auto& entry) { return entry.second == node; }));
    status.ownedByUserOrAdministrator = node->owner == Owner::user || node->owner == Owner::administrator;
    return status;
}

HostResult<std::unique_ptr<NativeFile>> FakeHostFiles::openExisting(const std::string& path, bool forWriting)
{
    const std::string_view call = "open";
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
                // EACCES chooses the DOS error; the host error is then set to ELOOP, which Linux
                // gives for a link opened with O_NOFOLLOW.
                SystemError refused = platform::posixError(call, Transfer::reading, EACCES);
                refused.hostError = ELOOP;
                refused.symbolicLink = true;
                return std::unexpected(refused);
            }
            constexpr int mostHops = 8;
            // Eight links in a row are followed and a ninth fails, which also ends a ring of
            // links.
            if (hop == mostHops)
                return failure(call, Transfer::reading, ELOOP);
            target = node.bytes;
            continue;
        }
        if (node.kind == Kind::directory)
            return failure(call, Transfer::reading, EISDIR);
        if (forWriting && node.readOnly)
            return failure(call, Transfer::reading, EACCES);
        // Handles open for reading count too, and so does one opened through another hard link.
        if (forWriting && opensExcludeOtherWriters && node.openCount > 0)
            return failure(call, Transfer::reading, ETXTBSY);
        // The existing bytes stay on an output open; they go only by overwriting or setEndOfFile.
        return std::make_unique<FakeFile>(*this, path, found->second, forWriting);
    }
}

HostResult<std::unique_ptr<NativeFile>> FakeHostFiles::createFile(const std::string& path)
{
    Faults& faults = faults_[path];
    // Runs before every check, so an action that adds the path makes this creation fail with
    // EEXIST. The reference to the faults stays valid if the action adds faults for other paths,
    // as std::map does not move its elements.
    if (faults.beforeCreate)
        faults.beforeCreate();
    if (faults.openError)
        return failure("create", Transfer::reading, *faults.openError);
    // With times 2 the count goes 2, 1, 0 and the third creation gets through; a negative count is
    // never lowered.
    if (faults.createError && faults.createFailures != 0) {
        if (faults.createFailures > 0)
            --faults.createFailures;
        return failure("create", Transfer::reading, *faults.createError);
    }
    if (const auto missing = missingError("create", path))
        return std::unexpected(*missing);
    // Any kind of entry is in the way, a link without a target included, as with O_EXCL.
    if (nodes_.contains(path))
        return failure("create", Transfer::reading, EEXIST);
    addNode(path, Node{Kind::file});
    return std::make_unique<FakeFile>(*this, path, nodes_.at(path), true);
}

FakeHostFiles::FakeFile* FakeHostFiles::fakeFile(FileHandle handle) const
{
    // The cast holds because openNative hands out nothing but FakeFile objects. The result may be
    // null, which callers check before use.
    return static_cast<FakeFile*>(nativeFile(handle));
}

HostResult<std::size_t> FakeHostFiles::read(FileHandle handle, std::span<char> into)
{
    if (const FakeFile* file = fakeFile(handle); file != nullptr && !file->forWriting()) {
        Faults& faults = faults_[file->path()];
        // Counted before the comparison, so the first read is 1 and a failingRead of 0 never
        // matches. The failing call takes no bytes, and the next read goes on from the same
        // position.
        if (++faults.readCalls == faults.failingRead)
            return failure("read", Transfer::reading, faults.readError);
    }
    return HostFileLayer::read(handle, into);
}

HostResult<std::size_t> FakeHostFiles::write(FileHandle handle, std::string_view bytes)
{
    if (const FakeFile* file = fakeFile(handle); file != nullptr && file->forWriting()) {
        Faults& faults = faults_[file->path()];
        // Noted before any fault, so writes that fail or fall short are listed with the size that
        // was asked for.
        faults.writeSizes.push_back(bytes.size());
        if (faults.writeError)
            return failure("write", Transfer::writing, *faults.writeError);
    }
    return HostFileLayer::write(handle, bytes);
}

}  // namespace kolla::testing
