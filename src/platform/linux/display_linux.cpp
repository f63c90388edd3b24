#include "platform/linux/display_linux.h"

#include <termios.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/linux/code_set_linux.h"

namespace kolla::platform {

namespace {

// A bound against absurd sizes; real terminals stay far below it.
constexpr int largestSide = 1000;

// Calls the action with whichever renderer there is, if any.
template <class Renderers, class Action>
void withRenderer(Renderers& renderers, Action action)
{
    std::visit(
        [&action](auto& renderer) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(renderer)>, std::monostate>)
                action(renderer);
        },
        renderers);
}

}  // namespace

bool isDumbTerminal(const char* term)
{
    return term == nullptr || *term == '\0' || std::string_view(term) == "dumb";
}

TerminalDisplay::TerminalDisplay(TerminalSession& session, Clock& clock) : session_(session), sendPolicy_(clock) {}

TerminalDisplay::~TerminalDisplay()
{
    if (!inRun_)
        return;
    try {
        endRun();
    } catch (...) {
        // No memory for the last bytes: the session still gives the
        // terminal back when it goes.
    }
}

void TerminalDisplay::connectToTerminal()
{
    connected_ = true;
    if (!session_.connect()) {
        startCursor_ = {1, 1};
        return;
    }
    if (const std::optional<ScreenSize> window = session_.windowSize())
        size_ = {std::min(window->rows, largestSide), std::min(window->columns, largestSide)};
    const tcflag_t output = TerminalSession::runModes(session_.foundModes()).c_oflag;
    // Where output processing turns CR into something else, the renderers
    // never rely on it to reach column 1.
    const bool carriageReturnReturns = (output & OPOST) == 0 || (output & OCRNL) == 0;
    // Where it sends a line feed as CR LF, a line feed alone starts the next row.
    const bool lineFeedReturns = (output & OPOST) != 0 && (output & ONLCR) != 0;
    code_page::GlyphTable glyphs = glyphsOfLocale();
    if (isDumbTerminal(std::getenv("TERM"))) {
        // Nothing to ask: the rows go out as lines below the shell's.
        startCursor_ = {size_.rows, 1};
        record_ = startCursor_;
        renderer_.emplace<screen::LineRenderer>(size_, std::move(glyphs),
            lineFeedReturns || !carriageReturnReturns ? "\n" : "\r\n", startCursor_);
        return;
    }
    // Without an answer the cursor is taken to be at the start of the bottom
    // row, where output that follows scrolls and overwrites nothing.
    const std::optional<CellPosition> answer = session_.askCursor();
    startCursor_ = answer ? *answer : CellPosition{size_.rows, 1};
    startCursor_.row = std::clamp(startCursor_.row, 1, size_.rows);
    startCursor_.column = std::clamp(startCursor_.column, 1, size_.columns);
    record_ = startCursor_;
    renderer_.emplace<screen::TerminalRenderer>(size_,
        screen::RendererOptions{std::move(glyphs), carriageReturnReturns, lineFeedReturns}, startCursor_);
}

ScreenSize TerminalDisplay::size()
{
    connect();
    return size_;
}

CellPosition TerminalDisplay::cursorRecord()
{
    connect();
    return record_;
}

// A terminal does not tell its cursor's style; the shell shows the cursor,
// so it is taken to be visible, and showing it gives that style back.
CursorShape TerminalDisplay::cursorShape()
{
    return {true, 0};
}

void TerminalDisplay::writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute)
{
    connect();
    withRenderer(renderer_, [&](auto& renderer) {
        renderer.writeCells(start, characters, attribute);
        sendWhenDue();
    });
}

void TerminalDisplay::scrollUp(std::uint8_t attribute)
{
    connect();
    withRenderer(renderer_, [&](auto& renderer) {
        renderer.scrollUp(attribute);
        sendWhenDue();
    });
}

void TerminalDisplay::clear(std::uint8_t attribute)
{
    connect();
    withRenderer(renderer_, [&](auto& renderer) {
        renderer.clear(attribute);
        sendWhenDue();
    });
}

void TerminalDisplay::setCursorRecord(CellPosition position)
{
    connect();
    record_ = position;
    if (screen::LineRenderer* lines = std::get_if<screen::LineRenderer>(&renderer_))
        lines->moveCursor(position);
}

void TerminalDisplay::startRun()
{
    connect();
    if (inRun_ || std::holds_alternative<std::monostate>(renderer_))
        return;
    inRun_ = true;
    if (screen::TerminalRenderer* screen = std::get_if<screen::TerminalRenderer>(&renderer_)) {
        lowestEver_ = screen->lowestText();
        preparedRestore_ = screen->restoreBelow(lowestEver_, record_);
        preparedAfterDiscard_ = preparedRestore_;
        session_.startRun(screen::TerminalRenderer::runModes, preparedRestore_);
        screen->hideCursor();
        screen->placeCursor(startCursor_);
    } else {
        session_.startRun({}, {});
    }
}

void TerminalDisplay::endRun()
{
    connect();
    if (!inRun_)
        return;
    // What was drawn goes out first, drawn anew if the process continued
    // after a stop; the session's end then leaves the screen to the shell.
    if (screen::LineRenderer* lines = std::get_if<screen::LineRenderer>(&renderer_))
        lines->finish();
    if (!std::holds_alternative<std::monostate>(renderer_))
        send();
    std::string finalBytes;
    std::string afterDiscard;
    if (screen::TerminalRenderer* screen = std::get_if<screen::TerminalRenderer>(&renderer_)) {
        screen->showCursor(record_);
        // Ctrl+C may have come in the middle of a row: the shell's next line
        // starts below it, as after any signal.
        if (session_.endingByBreak())
            screen->output() += screen->restoreBelow(screen->lowestText(), record_);
        finalBytes = std::move(screen->output());
        screen->output().clear();
        lowestEver_ = std::max(lowestEver_, screen->lowestSinceMark());
        afterDiscard = screen->restoreBelow(lowestEver_, record_);
    }
    inRun_ = false;
    session_.end(finalBytes, afterDiscard.empty() ? std::string_view(finalBytes) : afterDiscard);
}

bool TerminalDisplay::hasSpeaker()
{
    connect();
    return !std::holds_alternative<std::monostate>(renderer_);
}

void TerminalDisplay::beep()
{
    connect();
    withRenderer(renderer_, [&](auto& renderer) {
        renderer.beep();
        send();
    });
}

void TerminalDisplay::flush()
{
    connect();
    if (!std::holds_alternative<std::monostate>(renderer_))
        send();
}

std::string& TerminalDisplay::output()
{
    if (screen::TerminalRenderer* screen = std::get_if<screen::TerminalRenderer>(&renderer_))
        return screen->output();
    return std::get<screen::LineRenderer>(renderer_).output();
}

void TerminalDisplay::sendWhenDue()
{
    // A window of a new size is followed at once where the screen is drawn
    // in it; lines of text flow in a window of any size.
    const auto followsWindow = [this] { return inRun_ && std::holds_alternative<screen::TerminalRenderer>(renderer_); };
    if (sendPolicy_.due(output().size()) || (session_.resizeNoted() && followsWindow()))
        send(unsentLimit);
}

bool TerminalDisplay::followWindow(screen::TerminalRenderer& screen)
{
    const bool continued = session_.takeRedrawWanted();
    const bool resized = session_.takeResized();
    if (!continued && !resized)
        return false;
    // The window may also have changed while the process was stopped.
    ScreenSize window = session_.windowSize().value_or(screen.window());
    window = {std::min(window.rows, largestSide), std::min(window.columns, largestSide)};
    if (window != screen.window())
        screen.resize(window, record_);
    else if (continued)
        screen.redraw();
    else
        return false;
    return true;
}

void TerminalDisplay::send(std::size_t limit)
{
    std::string& bytes = output();
    screen::TerminalRenderer* screen = std::get_if<screen::TerminalRenderer>(&renderer_);
    screen::LineRenderer* lines = std::get_if<screen::LineRenderer>(&renderer_);
    std::size_t taken = 0;
    if (inRun_)
        session_.followLateAnswer();
    for (;;) {
        // After a stop the terminal shows what the shell left there, after a
        // resize what the terminal made of the old window; either makes the
        // rest pointless.
        if (screen != nullptr && inRun_ && followWindow(*screen))
            taken = 0;
        const std::size_t left = bytes.size() - taken;
        if (left == 0)
            break;
        // Before the bytes go: a signal may find the terminal with any part of them.
        if (screen != nullptr && inRun_)
            prepareRestore(*screen);
        else if (lines != nullptr && inRun_)
            prepareLineRestore(lines->lineEnd());
        const std::optional<std::size_t> written = session_.writeSome(std::string_view(bytes).substr(taken));
        if (!written) {
            // Drawing cannot fail for the program; a terminal that has gone
            // away only stops being drawn on.
            renderer_.emplace<std::monostate>();
            return;
        }
        taken += *written;
        // The terminal has no room for the rest now.
        if (*written < left) {
            if (left - *written <= limit)
                break;
            session_.waitUntilWritable();
        }
    }
    bytes.erase(0, taken);
    sendPolicy_.sent(bytes.size());
    if (screen != nullptr && inRun_ && bytes.empty()) {
        // The terminal was sent all of it: once it reads that, it shows the cells as they are now.
        lowestEver_ = std::max(lowestEver_, screen->lowestSinceMark());
        screen->markSent();
        prepareRestore(*screen);
    } else if (lines != nullptr && inRun_ && bytes.empty()) {
        // Rows go out whole, each with its line end: the terminal's cursor is at a line's start.
        prepareLineRestore({});
    }
}

// Lines of text have no way back but a line end, so that the shell's next
// line does not continue one cut short.
void TerminalDisplay::prepareLineRestore(std::string_view restore)
{
    const std::string_view lineEnd = std::get<screen::LineRenderer>(renderer_).lineEnd();
    if (restore == preparedRestore_ && lineEnd == preparedAfterDiscard_)
        return;
    session_.prepareRestore(restore, lineEnd);
    preparedRestore_ = restore;
    preparedAfterDiscard_ = lineEnd;
}

void TerminalDisplay::prepareRestore(const screen::TerminalRenderer& screen)
{
    lowestEver_ = std::max(lowestEver_, screen.lowestSinceMark());
    std::string restore = screen.restoreBelow(screen.lowestSinceMark(), record_);
    std::string afterDiscard = screen.restoreBelow(lowestEver_, record_);
    if (restore == preparedRestore_ && afterDiscard == preparedAfterDiscard_)
        return;
    session_.prepareRestore(restore, afterDiscard);
    preparedRestore_ = std::move(restore);
    preparedAfterDiscard_ = std::move(afterDiscard);
}

bool TerminalDisplay::visible()
{
    connect();
    return !std::holds_alternative<std::monostate>(renderer_);
}

}  // namespace kolla::platform
