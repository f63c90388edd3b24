/*
 * Each play() counts one tone under the mutex and wakes run(), which sounds them in turn until the
 * destructor sets stopping_ and joins.
 */
#include "platform/windows/tone_worker_windows.h"

#include <windows.h>

namespace kolla::platform {

namespace {

// The tone of byte 7: about a quarter of a second, as the console queues it.
constexpr DWORD toneFrequency = 800;
constexpr DWORD toneMilliseconds = 250;

}  // namespace

ToneWorker::~ToneWorker()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void ToneWorker::play()
{
    {
        const std::lock_guard lock(mutex_);
        ++waiting_;
        // The thread starts with the first tone; without one there is nothing to join.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void ToneWorker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || waiting_ > 0; });
        // Tested before the count, so a stop with three tones waiting plays none of them.
        if (stopping_)
            return;
        --waiting_;
        // Unlocked while the tone sounds, so that play() need not wait for its end.
        lock.unlock();
        ::Beep(toneFrequency, toneMilliseconds);
        lock.lock();
    }
}

}  // namespace kolla::platform
