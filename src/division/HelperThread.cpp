#include "division/HelperThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qhfb {

namespace {

// Waits for a flag by watching it for a short while, then by sleeping: a division hands its helper
// work every millisecond or so, and waking a sleeping thread takes tens of microseconds.
class Waiter {
public:
    // Returns true when ready() held within the watching time.
    template <class Ready>
    static bool watch(Ready ready) {
        constexpr auto kWatch = std::chrono::microseconds(200);
        const auto until = std::chrono::steady_clock::now() + kWatch;
        for (int n = 0;; ++n) {
            if (ready()) return true;
#if defined(__x86_64__)
            _mm_pause();
#endif
            if ((n & 63) == 63 && std::chrono::steady_clock::now() > until) return false;
        }
    }
};

class HelperThread {
public:
    HelperThread() : thread_([this] { serve(); }) {}
    ~HelperThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Taken by one caller at a time.
    std::mutex& owner() { return owner_; }

    void start(const std::function<void()>* part) {
        done_.store(false);
        part_.store(part);
        if (helperSleeping_.load()) {
            std::lock_guard lock(mutex_);
            wake_.notify_all();
        }
    }

    void wait() {
        if (Waiter::watch([this] { return done_.load(); })) return;
        std::unique_lock lock(mutex_);
        callerSleeping_.store(true);
        finished_.wait(lock, [this] { return done_.load(); });
        callerSleeping_.store(false);
    }

private:
    void serve() {
        for (;;) {
            const std::function<void()>* part = nullptr;
            if (!Waiter::watch([&] { return (part = part_.load()) != nullptr; })) {
                std::unique_lock lock(mutex_);
                helperSleeping_.store(true);
                wake_.wait(lock, [&] { return stopping_ || (part = part_.load()) != nullptr; });
                helperSleeping_.store(false);
                if (!part) return;  // stopping
            }
            (*part)();
            part_.store(nullptr);
            done_.store(true);
            if (callerSleeping_.load()) {
                std::lock_guard lock(mutex_);
                finished_.notify_all();
            }
        }
    }

    std::mutex owner_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::atomic<const std::function<void()>*> part_{nullptr};
    std::atomic<bool> done_{true};
    std::atomic<bool> helperSleeping_{false}, callerSleeping_{false};
    bool stopping_ = false;  // under mutex_
    std::thread thread_;     // last: it starts serving once everything above is ready
};

HelperThread& helper() {
    static HelperThread instance;
    return instance;
}

}  // namespace

void runBoth(const std::function<void()>& helperPart, const std::function<void()>& ownPart) {
    HelperThread& h = helper();
    std::unique_lock owner(h.owner(), std::try_to_lock);
    if (!owner.owns_lock()) {
        helperPart();
        ownPart();
        return;
    }
    h.start(&helperPart);
    ownPart();
    h.wait();
}

}  // namespace qhfb
