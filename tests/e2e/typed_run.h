#pragma once

// One typing script, played on a pseudo terminal whose master end the test
// holds, around one command. A stand-in for an interactive shell owns the
// terminal (its session leader) and runs the command in a process group of
// its own in the foreground, as job control does; the test itself plays the
// shell's line editor on the same terminal: it reads the command line's
// Enter in raw mode, gives the command the terminal's own modes (line
// editing and echo on), and once the command has ended it reads what the
// queue holds the way a line editor does, switching line editing off and
// reading until nothing more comes. Keys are written to the master end at
// set times, and the terminal's answer to the cursor question ESC [ 6 n is
// written whenever the command asks.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kolla::e2e {

using Milliseconds = std::chrono::milliseconds;

// A step of the script, at a time after the command's start or after its
// cursor question.
struct TypedStep {
    enum class Kind {
        // Keys, after the start.
        keys,
        // Keys, after the question; with a command that does not ask, after
        // the moment the question came in the run the script is compared to.
        keysAfterQuestion,
        // Bytes of the terminal's answer, after the question; never written
        // when the command does not ask.
        answer,
        // A signal for the command, after the question as for keys.
        signalAfterQuestion,
    };
    Kind kind;
    Milliseconds at;
    std::string bytes;
    int signal = 0;
};

struct TypingScript {
    // Sent in one write with the Enter that starts the command, so that
    // the shell's line editor has read the Enter and left these in the
    // queue when it gives the command the terminal.
    std::string withTheEnter;
    // Typed once the command has the terminal, before it starts.
    std::string beforeTheStart;
    std::vector<TypedStep> steps;
    // How long the command runs.
    Milliseconds runFor{600};
};

struct TypedOutcome {
    // "exit 0", "signal 15", "stopped 20".
    std::string end;
    // What the line editor read from the queue after the command.
    std::string shellGets;
    // The terminal's modes in the fields of `stty -g`, before the start and
    // after the end.
    std::string modesBefore;
    std::string modesAfter;
    // When steps after the question were taken, after the start.
    Milliseconds questionAt{};
    bool asked = false;
};

// The command and the directory it runs in. `fifo`, if given, is a FIFO
// that the command reads: it is held open for writing until the run's time
// is up, and so the run lasts that long.
struct TypedCommand {
    std::vector<std::string> arguments;
    std::filesystem::path directory;
    std::optional<std::filesystem::path> fifo;
    // An interactive shell, which reads its command lines itself: the
    // test's line editor leaves the terminal alone, and `withTheEnter` is
    // typed at the start.
    bool shell = false;
};

// Plays `script` around `command`. `questionAt`: for a command that does
// not ask, when the steps after the question are taken; a command that
// asks takes the moment it asked, or `questionAt` at the latest.
TypedOutcome runTyped(const TypedCommand& command, const TypingScript& script, Milliseconds questionAt);

}  // namespace kolla::e2e
