#include "platform/windows/session_windows.h"

#include <atomic>

#include <windows.h>

#include "platform/windows/display_windows.h"

namespace kolla::platform {

namespace {

static_assert(std::atomic<ConsoleSession*>::is_always_lock_free, "the session is found from the handler's thread");

// The session whose hooks are installed.
std::atomic<ConsoleSession*> activeSession{nullptr};

BOOL WINAPI controlHandler(DWORD event)
{
    ConsoleSession* session = activeSession.load();
    return session != nullptr && session->onControlEvent(event) ? TRUE : FALSE;
}

// How long an end waits for the console's restore. A console that is not
// being read (its output paused, a selection under way) holds every write
// until it is again; an end must not wait for that.
constexpr DWORD restoreWait = 500;

DWORD WINAPI restoreOnItsOwnThread(void* session)
{
    static_cast<ConsoleSession*>(session)->restoreForExit();
    return 0;
}

LONG WINAPI crashFilter(EXCEPTION_POINTERS*)
{
    if (ConsoleSession* session = activeSession.load())
        session->onCrash();
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

ConsoleSession::~ConsoleSession()
{
    removeHandlers();
}

void ConsoleSession::installHandlers()
{
    if (installed_)
        return;
    installed_ = true;
    HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    input_ = input == INVALID_HANDLE_VALUE ? nullptr : input;
    activeSession.store(this);
    ::SetConsoleCtrlHandler(controlHandler, TRUE);
    previousFilter_ = reinterpret_cast<void*>(::SetUnhandledExceptionFilter(crashFilter));
}

void ConsoleSession::removeHandlers()
{
    if (!installed_)
        return;
    installed_ = false;
    ::SetUnhandledExceptionFilter(reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(previousFilter_));
    ::SetConsoleCtrlHandler(controlHandler, FALSE);
    ConsoleSession* self = this;
    activeSession.compare_exchange_strong(self, nullptr);
    if (input_ != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(input_));
        input_ = nullptr;
    }
}

void ConsoleSession::discardTypeAhead()
{
    if (input_ != nullptr)
        ::FlushConsoleInputBuffer(static_cast<HANDLE>(input_));
}

bool ConsoleSession::onControlEvent(unsigned long event) noexcept
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // A second request before the first was acted on: the program is
        // busy where it makes no screen item (two long identical files).
        if (!breakRequest_.record())
            return true;
        endAfterRestore();
    default:
        // The console is closing, the user logs off or the system shuts down.
        endAfterRestore();
    }
}

void ConsoleSession::onCrash() noexcept
{
    restoreForExit();
}

void ConsoleSession::restoreForExit() noexcept
{
    lock_.lock();
    if (display_ != nullptr)
        display_->restoreLocked();
}

void ConsoleSession::endAfterRestore() noexcept
{
    // The restore runs on a thread of its own, so that a write it waits in
    // ends with the process.
    if (HANDLE restore = ::CreateThread(nullptr, 0, restoreOnItsOwnThread, this, 0, nullptr)) {
        ::WaitForSingleObject(restore, restoreWait);
        ::CloseHandle(restore);
    }
    // Nothing of the process may run on: the main thread could be anywhere.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace kolla::platform
