#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/host_file_layer.h"
#include "support/value_printers.h"

namespace kolla::testing {

// An in-memory file system beneath the host file layer, so that the rules
// by the kind of file are the hosts' own, speaking the same DOS error numbers
// as the Linux host. Paths are taken literally:
// "a.txt" lies in ".", "dir/a.txt" in "dir", "/dev/null" in "/dev"; the
// directories on the way are made as entries are added. Faults are set by
// path and hold for whatever lies there, a file created later included.
// Reading opens follow symbolic links, as far as the link's own last
// component; output opens never do. Locks work between the handles of one
// fake, so that two file tables on it behave as two runs.
class FakeHostFiles final : public platform::HostFileLayer {
public:
    FakeHostFiles();

    void addFile(const std::string& path, std::string bytes);
    void addDirectory(const std::string& path);
    // A FIFO whose reads deliver at most chunkSize bytes; it cannot seek.
    void addPipe(const std::string& path, std::string bytes, std::size_t chunkSize);
    // A character device whose input ends after the given bytes; what is
    // written to it is kept as its contents.
    void addDevice(const std::string& path, std::string input);
    // A disk device: read and written like a file, never cut short.
    void addBlockDevice(const std::string& path, std::string bytes);
    // A link whose target is taken as a path of the fake, missing or not.
    void addSymbolicLink(const std::string& path, const std::string& target);
    // A second name of an existing file.
    void addHardLink(const std::string& path, const std::string& existing);
    void giveToAnotherUser(const std::string& path);
    // Another user's, who owns the directory that holds it as well.
    void giveToDirectoryOwner(const std::string& path);
    void giveToAdministrator(const std::string& path);
    // The directory is sticky and others than its owner may write to it.
    void shareStickyDirectory(const std::string& directory);
    // The file's identity as its status gives it: the volume that holds it
    // and its index there. Files on different volumes may share an index.
    void setIdentity(const std::string& path, std::uint64_t volume, std::uint64_t index);
    void makeReadOnly(const std::string& path);
    void remove(const std::string& path);

    // Every open of the path fails so; ENOENT is a file that vanished
    // between its listing and its open.
    void failOpen(const std::string& path, int errorNumber);
    // Every creation of a new file under the path fails so, or only the
    // first `times` of them; EEXIST is a name that someone else takes at
    // that moment.
    void failCreate(const std::string& path, int errorNumber, int times = -1);
    // Runs just before each creation of a new file under the path.
    void beforeCreate(const std::string& path, std::function<void()> action);
    // Runs just after each open for output or creation of the path that
    // succeeded, as another program may act between two calls.
    void afterOutputOpen(const std::string& path, std::function<void()> action);
    // A lock on the file that someone outside the fake holds.
    void lockElsewhere(const std::string& path);
    // The callNumber-th read of the path (from 1) fails; later reads work.
    void failRead(const std::string& path, int callNumber, int errorNumber = EIO);
    // Writes take no more than this many bytes in all, then fall short.
    void limitWrites(const std::string& path, std::size_t bytes);
    void failWrites(const std::string& path, int errorNumber = EIO);
    void failClose(const std::string& path, int errorNumber = EIO);
    // A device whose raw mode cannot be set: setRawMode fails so.
    void refuseRawMode(const std::string& path, int errorNumber = EIO);
    // As on Windows: an output open of a file that any handle has open fails
    // with a sharing violation.
    bool opensExcludeOtherWriters = false;

    bool exists(const std::string& path) const;

    // The longest path taken, as on Linux unless a test says otherwise.
    static constexpr std::size_t defaultPathLimit = 4095;
    std::size_t pathLimit = defaultPathLimit;
    std::size_t longestPath() const override { return pathLimit; }
    // A file's bytes, or what was written to a device; links are followed.
    std::string contents(const std::string& path) const;
    // The byte count of every write call made to the path, in order.
    std::vector<std::size_t> writeSizes(const std::string& path) const;
    bool inRawMode(const std::string& path) const;
    const std::vector<std::string>& closedPaths() const { return closed_; }
    std::size_t openHandleCount() const { return openFileCount(); }

    platform::HostResult<void> forEachEntry(const std::string& directory,
        const std::function<void(std::string_view)>& visit) override;
    platform::HostResult<platform::FileStatus> statusOfName(const std::string& path) override;
    // Faults of a whole call are counted here, by the calls of the file
    // table; the rest goes through the layer.
    platform::HostResult<std::size_t> read(platform::FileHandle handle, std::span<char> into) override;
    platform::HostResult<std::size_t> write(platform::FileHandle handle, std::string_view bytes) override;

private:
    enum class Kind { file, directory, pipe, device, blockDevice, symbolicLink };
    enum class Owner { user, administrator, anotherUser, directoryOwner };
    class FakeFile;

    struct Node {
        explicit Node(Kind kind = Kind::file, std::string bytes = {}) : kind(kind), bytes(std::move(bytes)) {}

        Kind kind;
        // A symbolic link's target.
        std::string bytes;
        std::string deviceOutput;
        std::size_t chunkSize = 0;
        std::size_t deviceInputPosition = 0;
        bool readOnly = false;
        bool rawMode = false;
        Owner owner = Owner::user;
        bool lockedElsewhere = false;
        int openCount = 0;
        const FakeFile* lockedBy = nullptr;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> identity;
    };

    struct Faults {
        std::optional<int> openError;
        std::optional<int> createError;
        // How many creations createError still fails; negative for all.
        int createFailures = -1;
        std::function<void()> beforeCreate;
        std::function<void()> afterOutputOpen;
        int failingRead = 0;
        int readError = EIO;
        int readCalls = 0;
        std::optional<std::size_t> writableBytes;
        std::optional<int> writeError;
        std::optional<int> closeError;
        std::optional<int> rawModeError;
        std::vector<std::size_t> writeSizes;
    };

    platform::HostResult<std::unique_ptr<platform::NativeFile>> openNative(const std::string& path,
        platform::OpenMode mode) override;

    void addNode(const std::string& path, Node node);
    Node& node(const std::string& path) const;
    bool isDirectory(const std::string& path) const;
    std::optional<platform::SystemError> missingError(std::string_view call, const std::string& path) const;
    platform::HostResult<std::unique_ptr<platform::NativeFile>> openExisting(const std::string& path, bool forWriting);
    platform::HostResult<std::unique_ptr<platform::NativeFile>> createFile(const std::string& path);
    FakeFile* fakeFile(platform::FileHandle handle) const;
    platform::FileStatus statusOf(const std::shared_ptr<Node>& node) const;

    // Hard links share their node.
    std::map<std::string, std::shared_ptr<Node>> nodes_;
    std::map<std::string, Faults> faults_;
    std::vector<std::string> closed_;
    std::set<std::string> sharedStickyDirectories_;
};

}  // namespace kolla::testing
