#include "division/HelperThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qhfb {

namespace {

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
        {
            std::lock_guard lock(mutex_);
            part_ = part;
            done_ = false;
        }
        wake_.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
    }

private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || part_ != nullptr; });
            if (stopping_) return;
            const std::function<void()>* part = part_;
            lock.unlock();
            (*part)();
            lock.lock();
            part_ = nullptr;
            done_ = true;
            finished_.notify_all();
        }
    }

    std::mutex owner_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void()>* part_ = nullptr;
    bool done_ = true;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts serving once everything above is ready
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
