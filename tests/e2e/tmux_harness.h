#pragma once

// A real terminal for end-to-end tests: a pane of a private tmux server.
// The program starts from a wrapper that first leaves the screen as a shell
// would (lines above, the cursor where the prompt left it) and then execs
// the program in the same process, with no shell output in between. When
// the program has ended the wrapper records how, and the terminal's modes,
// and sets the pane's title to a marker; the pane stays alive so that the
// cursor and its visibility can still be read.

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/detached_run.h"

namespace kolla::e2e {

struct Launch {
    Launch(std::filesystem::path program, std::vector<std::string> arguments, std::filesystem::path directory,
        std::string prelude = {})
        : program(std::move(program)), arguments(std::move(arguments)), directory(std::move(directory)),
          prelude(std::move(prelude))
    {
    }

    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path directory;
    // Bytes written to the terminal before the program starts.
    std::string prelude;
    // A file (relative to the directory) that receives standard output; the
    // terminal otherwise.
    std::optional<std::string> standardOutput;
    // The same for standard error.
    std::optional<std::string> standardError;
    // Standard input closed, so that the program's first open gets descriptor 0.
    bool standardInputClosed = false;
    // A file that receives every byte the pane's terminal is sent, from the
    // prelude on, as the terminal's line discipline passed them.
    std::optional<std::filesystem::path> recordedOutput;
    // The program's locale and any other variables; LANG and the LC_
    // variables are cleared first.
    std::vector<std::pair<std::string, std::string>> environment{{"LC_ALL", "C.UTF-8"}};
};

struct ProgramEnd {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;

    friend std::ostream& operator<<(std::ostream& stream, const ProgramEnd& end)
    {
        return end.exited ? stream << "exit " << end.exitCode : stream << "signal " << end.signal;
    }
};

// What the launch script records in a run's control folder: the program's
// process number once it has started, and how it ended.
int recordedProgramPid(const TemporaryDirectory& control, std::chrono::milliseconds timeOut);
std::optional<ProgramEnd> recordedProgramEnd(const TemporaryDirectory& control);

struct PaneCursor {
    int x = 0;  // 0-based, as tmux counts
    int y = 0;
    bool visible = false;

    friend bool operator==(const PaneCursor&, const PaneCursor&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const PaneCursor& cursor)
    {
        return stream << "x " << cursor.x << ", y " << cursor.y << (cursor.visible ? ", visible" : ", hidden");
    }
};

// The screen left by a shell: the lines, each ended as the terminal's line
// discipline ends it, so that the cursor stands in column 1 below the last
// one (scrolling once the screen is full), as after pressing Enter.
std::string shellLines(const std::vector<std::string>& lines);

// A word for sh, quoted.
std::string shellQuoted(const std::string& word);
// A printf format that writes exactly these bytes.
std::string printfFormat(std::string_view bytes);
// The script a terminal runs for a launch: it writes its process id into
// "pid" in the control directory, sets the environment, writes the prelude
// and then execs the program.
std::string launchScript(const Launch& launch, const std::filesystem::path& control);
// A command for sh that runs the script, waits for it and writes into the
// end file how it ended ("exit N" or "signal N").
std::string waitAndRecord(const std::filesystem::path& endFile, const std::filesystem::path& script);

// A launch of the program under job control: a parent in the same session
// puts it into a process group of its own in the foreground, as a shell
// does, so that Ctrl+Z stops it, waits without watching for stops, and
// writes the program's process id into kolla.pid in the directory.
Launch jobControlLaunch(const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& directory, const std::string& prelude);

class TmuxPane {
public:
    TmuxPane(int columns, int rows);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Starts the server with one pane of the given size running the launch.
    void start(const Launch& launch);
    // True once the program has ended and every byte it wrote has been parsed
    // (and recorded, where the launch asked for that).
    bool waitUntilDone(std::chrono::milliseconds timeOut = std::chrono::seconds(20));
    // The program's process id, once it has started.
    int programPid(std::chrono::milliseconds timeOut = std::chrono::seconds(20));
    std::optional<ProgramEnd> programEnd() const;
    // `stty -g` of the terminal before the program started and after it ended.
    std::string modesBefore() const;
    std::string modesAfter() const;
    // The keys still waiting in the terminal's input queue after the end.
    std::string typedAhead() const;

    // Every row of the pane, each padded with blanks to the pane's width.
    std::vector<std::string> screen();
    // The rows that scrolled off the top, oldest first, padded the same way.
    std::vector<std::string> history();
    PaneCursor cursor();
    // A tmux format for the pane, e.g. "#{wrap_flag}".
    std::string format(const std::string& text);
    // Gives the window a new size, as a user dragging its edge would.
    void resize(int columns, int rows);
    // Keys as send-keys takes them ("C-c", "Enter", or text with -l first).
    void sendKeys(const std::vector<std::string>& keys);

    int columns() const { return columns_; }
    int rows() const { return rows_; }

private:
    std::string tmux(std::vector<std::string> arguments, bool mustSucceed = true);
    std::vector<std::string> capture(std::vector<std::string> range);

    int columns_;
    int rows_;
    std::optional<std::filesystem::path> recordedOutput_;
    std::string server_;
    std::string marker_;
    std::string socketPath_;
    bool started_ = false;
    TemporaryDirectory control_;
};

}  // namespace kolla::e2e
