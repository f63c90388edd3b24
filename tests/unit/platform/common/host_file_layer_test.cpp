// The rules by the kind of file, over a native file that does what the test
// scripts: how many bytes each host read gives, how many each host write
// takes, and which call fails.

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/host_file_layer.h"

namespace kolla::platform {
namespace {

// Three different values, so a test can tell whether an error was made by the layer, which is
// given the first two, or passed on from the native file, which reports the third.
constexpr int badHandleNumber = 901;
constexpr int illegalSeekNumber = 902;
constexpr int ioErrorNumber = 903;

// What the native file of the next open does, and what it was asked.
struct Script {
    // Set before the open; the layer's rules for reading, seeking, raw mode and the end of file
    // depend on it.
    HandleKind kind = HandleKind::disk;
    // One entry for each host read: the bytes it gives; an error where the
    // entry says so. Nothing left is the end of the data.
    std::deque<std::string> reads;
    // Compared with readCalls, which runs on over the whole test and over every file opened on
    // this script.
    std::size_t failingReadCall = 0;  // from 1; 0 for none
    bool inputReady = true;
    // Bytes that each host write takes at the most; nothing left takes none.
    std::deque<std::size_t> writeRoom;
    // Takes precedence over writeRoom: a failing write takes no bytes and uses up no entry.
    bool writeFails = false;

    // Counts every host read, including failed ones and those that find the end of the data.
    int readCalls = 0;
    std::string written;
    std::vector<std::uint64_t> seeks;
    int rawModes = 0;
    int endsOfFile = 0;
    int closes = 0;
};

// Keeps no state of its own. Everything is read from and recorded in the Script, so a test can
// change the behaviour while the file is open and still check the counts after it is closed.
class ScriptedFile final : public NativeFile {
public:
    explicit ScriptedFile(Script& script) : script_(script) {}

    HandleKind kind() const override { return script_.kind; }
    HostResult<std::size_t> readSome(std::span<char> into) override
    {
        // The call is counted first, so the numbering starts at 1 and 0 never matches. A failing
        // call leaves the reads untouched, and the next call gives the bytes it would have given.
        if (static_cast<std::size_t>(++script_.readCalls) == script_.failingReadCall)
            return std::unexpected(SystemError{"read", ioErrorNumber, dos::readFault});
        if (script_.reads.empty())
            return 0;
        std::string& next = script_.reads.front();
        // One call never joins two entries. If the block is smaller than the entry, the rest stays
        // for the next call: with room for 1 byte, "efg" gives "e" and keeps "fg".
        const std::size_t count = std::min(into.size(), next.size());
        next.copy(into.data(), count);
        next.erase(0, count);
        // A used-up entry must go, or the next call would return 0 and look like the end of the
        // data.
        if (next.empty())
            script_.reads.pop_front();
        return count;
    }
    HostResult<std::size_t> writeSome(std::string_view bytes) override
    {
        if (script_.writeFails)
            return std::unexpected(SystemError{"write", ioErrorNumber, dos::writeFault});
        if (script_.writeRoom.empty())
            return 0;
        // An entry serves one call even if it is not filled: room for 4 with "xyz" takes 3 bytes,
        // and the fourth place is lost.
        const std::size_t count = std::min(bytes.size(), script_.writeRoom.front());
        script_.writeRoom.pop_front();
        script_.written.append(bytes.substr(0, count));
        return count;
    }
    HostResult<void> seekTo(std::uint64_t position) override
    {
        script_.seeks.push_back(position);
        return {};
    }
    HostResult<bool> inputReady() override { return script_.inputReady; }
    HostResult<FileStatus> status() override { return FileStatus{}; }
    HostResult<void> lockExclusively() override { return {}; }
    HostResult<void> setRawMode() override
    {
        ++script_.rawModes;
        return {};
    }
    HostResult<void> setEndOfFile() override
    {
        ++script_.endsOfFile;
        return {};
    }
    HostResult<void> close() override
    {
        ++script_.closes;
        return {};
    }

private:
    Script& script_;
};

// Every open succeeds and gives a new ScriptedFile on the same Script, so files open at the same
// time share the reads, the write room and the counters.
class ScriptedHostFiles final : public HostFileLayer {
public:
    explicit ScriptedHostFiles(Script& script)
        : HostFileLayer(ErrorNumbers{.invalidHandle = badHandleNumber, .illegalSeek = illegalSeekNumber}),
          script_(script)
    {
    }
    std::size_t longestPath() const override { return 100; }
    HostResult<void> forEachEntry(const std::string&, const std::function<void(std::string_view)>&) override
    {
        return {};
    }
    HostResult<FileStatus> statusOfName(const std::string&) override { return FileStatus{}; }

private:
    HostResult<std::unique_ptr<NativeFile>> openNative(const std::string&, OpenMode) override
    {
        return std::make_unique<ScriptedFile>(script_);
    }

    Script& script_;
};

class HostFileLayerTest : public ::testing::Test {
protected:
    // Replaces the kind and the reads but leaves the counters, the write room and the failure
    // settings. A second call also changes what kind() reports for files already open. A failed
    // open is recorded as a test failure and gives -1.
    FileHandle open(HandleKind kind, std::deque<std::string> reads = {})
    {
        script.kind = kind;
        script.reads = std::move(reads);
        const auto handle = files.openForReading("file");
        EXPECT_TRUE(handle);
        return handle.value_or(-1);
    }

    // Returns just the bytes the layer delivered. An error is recorded as a test failure and also
    // gives an empty string, so tests that expect an error call files.read directly.
    std::string read(FileHandle handle, std::size_t size)
    {
        std::string block(size, '\0');
        const auto got = files.read(handle, block);
        EXPECT_TRUE(got);
        block.resize(got.value_or(0));
        return block;
    }

    // Must be declared before files, which keeps a reference to it: members are built in this
    // order and destroyed in reverse.
    Script script;
    ScriptedHostFiles files{script};
};

struct ReadCase {
    const char* description;
    HandleKind kind;
    const char* expected;
    int hostReads;
};

class LayerReadTest : public HostFileLayerTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(LayerReadTest, ADiskFileFillsTheBlockAndOthersGiveWhatTheyHave)
{
    // With a block of 5, a disk file needs three host reads, 2 + 2 + 1 bytes, the last taking only
    // "e" of "efg". The other kinds return after the first read with "ab", as waiting for more
    // could block.
    const FileHandle handle = open(GetParam().kind, {"ab", "cd", "efg"});
    EXPECT_EQ(read(handle, 5), GetParam().expected);
    EXPECT_EQ(script.readCalls, GetParam().hostReads);
}

// The description becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, LayerReadTest,
    ::testing::Values(ReadCase{"disk", HandleKind::disk, "abcde", 3}, ReadCase{"stream", HandleKind::stream, "ab", 1},
        ReadCase{"device", HandleKind::characterDevice, "ab", 1}),
    [](const auto& info) { return std::string{info.param.description}; });

TEST_F(HostFileLayerTest, AnErrorAfterSomeBytesComesWithTheNextRead)
{
    const FileHandle handle = open(HandleKind::disk, {"ab", "cd"});
    // The first layer read gets "ab" from host call 1 and fails in call 2. The bytes already read
    // must not be lost, so it returns them without an error.
    script.failingReadCall = 2;
    EXPECT_EQ(read(handle, 8), "ab");
    // The layer does not store the error but meets it by asking the host again, so call 3 has to
    // fail as well.
    script.failingReadCall = 3;
    std::array<char, 8> block{};
    const auto failed = files.read(handle, block);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().hostError, ioErrorNumber);
    // Reading goes on after the error with no byte skipped: call 4 gives "cd".
    EXPECT_EQ(read(handle, 8), "cd");
    EXPECT_EQ(read(handle, 8), "");
}

TEST_F(HostFileLayerTest, AStreamAcceptsOnlyTheSeekToThePositionItCounted)
{
    const FileHandle handle = open(HandleKind::stream, {"abc", "de"});
    EXPECT_TRUE(files.seek(handle, 0));
    EXPECT_EQ(read(handle, 8), "abc");
    EXPECT_EQ(read(handle, 8), "de");
    script.writeRoom = {4};
    EXPECT_EQ(files.write(handle, "xyz"), 3U);
    // Reads and writes move one common position: 3 + 2 bytes read and 3 written make 8.
    EXPECT_TRUE(files.seek(handle, 8));
    // The start, the position before the write and one place too far are all refused, with the
    // illegal-seek number given to the layer.
    for (const std::uint64_t elsewhere : {0, 5, 9}) {
        const auto refused = files.seek(handle, elsewhere);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().dosError, 25);
        EXPECT_EQ(refused.error().hostError, illegalSeekNumber);
    }
    // Even the accepted seeks were answered from the count alone and never reached the native
    // file.
    EXPECT_TRUE(script.seeks.empty());
}

// The last three fields are how many of the calls reach the native file; a call that does not
// reach it still succeeds.
struct ActionCase {
    const char* description;
    HandleKind kind;
    std::size_t hostSeeks;
    int endsOfFile;
    int rawModes;
};

class LayerActionTest : public HostFileLayerTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(LayerActionTest, SeeksAndTheEndOfFileReachOnlyADiskFileAndRawModeOnlyADevice)
{
    const FileHandle handle = open(GetParam().kind);
    EXPECT_TRUE(files.seek(handle, 0));
    EXPECT_TRUE(files.setEndOfFile(handle));
    EXPECT_TRUE(files.setRawMode(handle));
    EXPECT_EQ(script.seeks.size(), GetParam().hostSeeks);
    EXPECT_EQ(script.endsOfFile, GetParam().endsOfFile);
    EXPECT_EQ(script.rawModes, GetParam().rawModes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LayerActionTest,
    ::testing::Values(ActionCase{"disk", HandleKind::disk, 1, 1, 0}, ActionCase{"stream", HandleKind::stream, 0, 0, 0},
        ActionCase{"device", HandleKind::characterDevice, 0, 0, 1}),
    [](const auto& info) { return std::string{info.param.description}; });

TEST_F(HostFileLayerTest, ADeviceLooksOneByteAheadAndLosesNone)
{
    const FileHandle handle = open(HandleKind::characterDevice, {"xy"});
    // Looking for input reads one byte from the host, here "x", and keeps it. The second question
    // is answered from that byte, so the host read count stays at 1.
    EXPECT_EQ(files.deviceInformation(handle), characterDeviceBit | notAtEndOfInputBit);
    EXPECT_EQ(files.deviceInformation(handle), characterDeviceBit | notAtEndOfInputBit);
    EXPECT_EQ(script.readCalls, 1);
    // The kept byte is returned alone and without a host read; "y" then comes from host read 2.
    EXPECT_EQ(read(handle, 8), "x");
    EXPECT_EQ(read(handle, 8), "y");

    // Nothing ready yet: input may follow, and nothing is read to learn it.
    script.inputReady = false;
    EXPECT_EQ(files.deviceInformation(handle), characterDeviceBit | notAtEndOfInputBit);
    // Still the two reads from before: with no input ready, a host read might wait, so the device
    // is reported as not at its end.
    EXPECT_EQ(script.readCalls, 2);

    // The end, once seen, stays without asking the host again.
    script.inputReady = true;
    // Host read 3 finds no data, which clears the not-at-end bit. The following read returns
    // nothing from that knowledge, so the count stays at 3.
    EXPECT_EQ(files.deviceInformation(handle), characterDeviceBit);
    EXPECT_EQ(read(handle, 8), "");
    EXPECT_EQ(script.readCalls, 3);
}

TEST_F(HostFileLayerTest, OnlyADeviceOpenForReadingHasInputToLookFor)
{
    script.kind = HandleKind::characterDevice;
    script.reads = {"x"};
    const auto output = files.openForOutput("device");
    ASSERT_TRUE(output);
    EXPECT_EQ(files.deviceInformation(*output), characterDeviceBit);
    // The waiting "x" is left alone, since a handle opened for output is not looked at for input.
    EXPECT_EQ(script.readCalls, 0);
    EXPECT_EQ(files.deviceInformation(open(HandleKind::disk)), 0);
    EXPECT_EQ(files.deviceInformation(open(HandleKind::stream)), 0);
}

TEST_F(HostFileLayerTest, AWriteTakesAllItCanAndEndsShortWhenTheHostTakesNoMore)
{
    const FileHandle handle = open(HandleKind::disk);
    // The host takes "ab", then "cde", then nothing. The layer repeats the write until a call
    // takes 0 bytes and returns the 5 written as a short count, not as an error.
    script.writeRoom = {2, 3};
    EXPECT_EQ(files.write(handle, "abcdefg"), 5U);
    EXPECT_EQ(script.written, "abcde");

    script.writeFails = true;
    const auto failed = files.write(handle, "h");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().hostError, ioErrorNumber);
}

TEST_F(HostFileLayerTest, HandlesAreNumberedInTurnAndAClosedOneIsInvalid)
{
    const FileHandle first = open(HandleKind::disk);
    const FileHandle second = open(HandleKind::disk);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    EXPECT_TRUE(files.close(first));
    EXPECT_EQ(script.closes, 1);
    // After the close, each call fails in the layer itself with its invalid-handle number, not
    // with an error from the native file.
    for (const auto& failed : {files.close(first), files.seek(first, 0), files.setEndOfFile(first)}) {
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().dosError, 6);
        EXPECT_EQ(failed.error().hostError, badHandleNumber);
    }
    // The number 5 is free again but is not given out a second time, so an old handle cannot reach
    // a newer file here.
    EXPECT_EQ(open(HandleKind::disk), 7);
}

}  // namespace
}  // namespace kolla::platform
