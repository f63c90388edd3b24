#include "platform/windows/console_keyboard.h"

#include <atomic>

#include <windows.h>

#include "platform/windows/console_display.h"

namespace kolla::platform {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the break flag is shared with the handler's thread");

// Set by the handler, cleared by the main flow.
std::atomic<bool> breakRequested{false};

[[noreturn]] void endAfterRestore() noexcept
{
    ConsoleDisplay::restoreForExit();
    // Nothing of the process may run on: the main thread could be anywhere.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

BOOL WINAPI onControlEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // A second request before the first was acted on: the program is
        // busy where it makes no screen item (two long identical files).
        if (!breakRequested.exchange(true))
            return TRUE;
        endAfterRestore();
    default:
        // The console is closing, the user logs off or the system shuts down.
        endAfterRestore();
    }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*)
{
    ConsoleDisplay::restoreForExit();
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

ConsoleKeyboard::~ConsoleKeyboard()
{
    removeHooks();
}

void ConsoleKeyboard::installHooks()
{
    if (installed_)
        return;
    installed_ = true;
    HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    input_ = input == INVALID_HANDLE_VALUE ? nullptr : input;
    ::SetConsoleCtrlHandler(onControlEvent, TRUE);
    previousFilter_ = reinterpret_cast<void*>(::SetUnhandledExceptionFilter(onCrash));
}

void ConsoleKeyboard::removeHooks()
{
    if (!installed_)
        return;
    installed_ = false;
    ::SetUnhandledExceptionFilter(reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(previousFilter_));
    ::SetConsoleCtrlHandler(onControlEvent, FALSE);
    if (input_ != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(input_));
        input_ = nullptr;
    }
}

bool ConsoleKeyboard::takeBreakRequest()
{
    // Cheap enough for every print item: one relaxed load on the usual path.
    if (!breakRequested.load(std::memory_order_relaxed))
        return false;
    return breakRequested.exchange(false);
}

void ConsoleKeyboard::discardTypeAhead()
{
    if (input_ != nullptr)
        ::FlushConsoleInputBuffer(static_cast<HANDLE>(input_));
}

int breakExitStatus() noexcept
{
    return static_cast<int>(STATUS_CONTROL_C_EXIT);
}

}  // namespace kolla::platform
