#pragma once
// Work off the UI thread. SDK calls block without limit, so every action gets
// a thread of its own (a bounded pool would let stuck calls starve the rest);
// results go back with post(). A serial queue runs its jobs one after another
// on one named thread; a stop flag gives threads interruptible sleeps.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qv::plat {

// Starts fn on a new detached thread.
void run_in_background(std::function<void()> fn);
// How many of those threads have not finished yet (what they captured
// included), so a shutdown can wait for them.
int background_running();

// Sleeps that a stop ends at once.
class StopFlag {
public:
    void stop();
    bool stopped() const;
    // False when stopped before or during the sleep.
    bool sleep_for(std::chrono::milliseconds d);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

// One named thread running its jobs in order ("myQueue", the display
// thread). Destruction lets the running job finish, drops the queued ones and
// joins.
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> job);
    const std::string& name() const { return name_; }
    // True on the queue's own thread.
    bool current() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void loop();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace qv::plat
