/*
 * Switches terminals read as input to raw mode and back, keeping for each descriptor the modes
 * found and the raw modes in a fixed table of slots. A slot counts as in use while its descriptor
 * is 0 or more, and that atomic is what the signal path tests before it touches the modes. setRaw
 * fills a slot and restore empties it; in between, giveBack and takeAgain switch the modes and
 * leave the slots taken, so that a stop and a continue can follow each other repeatedly.
 */
#include "platform/linux/input_terminals_linux.h"

#include <algorithm>
#include <cerrno>

#include "platform/linux/signal_hooks_linux.h"
#include "platform/posix/host_errors_posix.h"
#include "platform/posix/retry_interrupted_posix.h"

namespace kolla::platform {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal path may only use lock-free atomics");

// Bytes come one by one, as typed, and mean nothing to the terminal.
termios rawModes(termios modes)
{
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    // Input only: the terminal's output and its interrupt key, which the
    // program takes as its break request, stay as they are.
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // A read waits for at least one byte, with no timer.
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

}  // namespace

HostResult<void> InputTerminals::setRaw(int descriptor)
{
    if (calls_.isTerminal(descriptor) != 1)
        return {};
    termios modes{};
    if (calls_.getModes(descriptor, modes) != 0)
        return std::unexpected(posixError("tcgetattr", Transfer::reading, errno));
    Slot* slot = nullptr;
    for (Slot& input : slots_) {
        if (input.descriptor.load() == descriptor) {
            slot = &input;
            break;
        }
    }
    // A descriptor already in the table keeps its first found modes: those read now may be the raw
    // ones.
    const bool added = slot == nullptr;
    if (added) {
        const auto free =
            std::find_if(slots_.begin(), slots_.end(), [](const Slot& input) { return input.descriptor.load() < 0; });
        // With every slot taken the call fails before the terminal is changed.
        if (free == slots_.end())
            return std::unexpected(posixError("tcsetattr", Transfer::reading, EMFILE));
        slot = &*free;
        slot->found = modes;
    }
    slot->raw = rawModes(modes);
    // Published before the change, so that a signal from now on gives it back.
    {
        const SignalsHeld held(calls_, sessionSignals());
        slot->descriptor.store(descriptor);
    }
    if (retryInterrupted([&] { return calls_.setModes(descriptor, slot->raw); }) != 0) {
        // Saved first, as the calls that hold the signals may overwrite errno.
        const int errorNumber = errno;
        if (added) {
            const SignalsHeld held(calls_, sessionSignals());
            slot->descriptor.store(-1);
        }
        return std::unexpected(posixError("tcsetattr", Transfer::reading, errorNumber));
    }
    return {};
}

HostResult<void> InputTerminals::restore(int descriptor)
{
    for (Slot& input : slots_) {
        if (input.descriptor.load() != descriptor)
            continue;
        // The slot stays taken until the modes are set, so a signal in between still gives them
        // back. It is freed even on failure.
        const int result = retryInterrupted([&] { return calls_.setModes(descriptor, input.found); });
        const int errorNumber = errno;
        {
            const SignalsHeld held(calls_, sessionSignals());
            input.descriptor.store(-1);
        }
        if (result != 0)
            return std::unexpected(posixError("tcsetattr", Transfer::writing, errorNumber));
        return {};
    }
    return {};
}

void InputTerminals::restoreAll()
{
    for (Slot& input : slots_) {
        if (const int descriptor = input.descriptor.load(); descriptor >= 0)
            static_cast<void>(restore(descriptor));
    }
}

void InputTerminals::giveBack() noexcept
{
    // Two descriptors may share a terminal: if slot 0 found line editing on and slot 1 then found
    // raw modes, going backwards sets slot 0's last.
    for (auto input = slots_.rbegin(); input != slots_.rend(); ++input) {
        if (const int descriptor = input->descriptor.load(); descriptor >= 0)
            calls_.setModes(descriptor, input->found);
    }
}

void InputTerminals::takeAgain() noexcept
{
    for (Slot& input : slots_) {
        if (const int descriptor = input.descriptor.load(); descriptor >= 0)
            calls_.setModes(descriptor, input.raw);
    }
}

}  // namespace kolla::platform
