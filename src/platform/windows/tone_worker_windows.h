#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kolla::platform {

// Plays tones one after another on a thread of its own, since Beep() only
// returns once its tone has ended; the console's queue gives the timing.
class ToneWorker {
public:
    ToneWorker() = default;
    // The tone that sounds ends; those still waiting are dropped.
    ~ToneWorker();
    ToneWorker(const ToneWorker&) = delete;
    ToneWorker& operator=(const ToneWorker&) = delete;

    void play();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    int waiting_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kolla::platform
