#pragma once

#include <atomic>

#include "platform/break_hooks.h"

namespace kolla::platform {

// The break request between the hook that records it, on a signal or on a
// thread of the system's, and the main flow: lock-free for that reason.
class BreakRequest {
public:
    static_assert(std::atomic<bool>::is_always_lock_free);

    // Records a request; true when one was pending already, or was taken:
    // a request taken ends the program, and an end held up by the screen
    // must not make the next request wait as well.
    bool record() noexcept { return pending_.exchange(true) || taken_.load(); }
    // True once for every recorded request; the request is cleared. Cheap
    // enough for every print item: one relaxed load on the usual path.
    bool take() noexcept
    {
        if (!pending_.load(std::memory_order_relaxed) || !pending_.exchange(false))
            return false;
        taken_.store(true);
        return true;
    }
    bool pending() const noexcept { return pending_.load(std::memory_order_relaxed); }
    // True once a request has been taken: the program is ending by it.
    bool taken() const noexcept { return taken_.load(); }

private:
    std::atomic<bool> pending_{false};
    std::atomic<bool> taken_{false};
};

// The hooks as a host's session holds them, together with the screen's way
// back, for the life of the process.
template <class Session>
class SessionBreakHooks final : public BreakHooks {
public:
    explicit SessionBreakHooks(Session& session) : session_(session) {}
    ~SessionBreakHooks() { remove(); }
    SessionBreakHooks(const SessionBreakHooks&) = delete;
    SessionBreakHooks& operator=(const SessionBreakHooks&) = delete;

    void install() override { session_.installHandlers(); }
    void remove() override { session_.removeHandlers(); }
    bool takeBreakRequest() override { return session_.takeBreakRequest(); }
    bool hasBreakRequest() override { return session_.hasBreakRequest(); }
    void discardTypeAhead() override { session_.discardTypeAhead(); }

private:
    Session& session_;
};

}  // namespace kolla::platform
