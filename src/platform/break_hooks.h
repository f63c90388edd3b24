#pragma once

#include <atomic>

namespace kolla::platform {

// The break request, and the hooks that give the screen back at every end
// that the program does not reach by itself.
//
// The hooks record a break request (the interrupt key, or the host's way of
// asking a program to stop); the program acts on it at its next console item.
// A second request while one is still pending, a request to end the process
// at once, and a fault of the program end the process where it stands: the
// screen is given back first, and the process then ends the way the host
// ends an interrupted or killed program.
class BreakHooks {
public:
    virtual void install() = 0;
    virtual void remove() = 0;
    // True once for every recorded break request; the request is cleared.
    virtual bool takeBreakRequest() = 0;
    // True while a recorded request waits to be taken; it stays recorded.
    virtual bool hasBreakRequest() = 0;
    // Discards keys typed ahead and still waiting to be read.
    virtual void discardTypeAhead() = 0;

protected:
    ~BreakHooks() = default;
};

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
