/*
 * Runs work off the calling thread in three ways: detached threads counted in one shared atomic, a
 * flag whose sleeps stop() ends at once, and a queue whose single thread runs jobs in the order
 * async() added them.
 */
#include "app/platform/background.h"

#include <pthread.h>

#include <atomic>

namespace qv::plat {

namespace {
std::atomic<int> running{0};
}  // namespace

void run_in_background(std::function<void()> fn) {
    // The count rises before the thread exists, so a shutdown reading it cannot miss a thread that
    // has not started yet.
    running.fetch_add(1);
    std::thread([fn = std::move(fn)]() mutable {
        fn();
        fn = nullptr;  // what it holds goes before the count drops
        running.fetch_sub(1);
    }).detach();
}

int background_running() {
    return running.load();
}

void StopFlag::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

bool StopFlag::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool StopFlag::sleep_for(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    return !cv_.wait_for(lock, d, [this] { return stopped_; });
}

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    // thread_ is declared after the mutex, the condition and the deque, so they exist before
    // loop() first runs.
    thread_ = std::thread([this] { loop(); });
    // Linux thread names hold 15 characters.
    pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        jobs_.clear();
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (closing_) return;
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void SerialQueue::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // Closing is checked before the deque, so no job is taken once destruction has begun.
            if (closing_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs without the lock held, so it may call async() on this same queue.
        job();
    }
}

}  // namespace qv::plat
