#pragma once
// The one process-wide event loop of the SDK, served by at most two worker
// threads. Every socket, timer and strand of the SDK runs on it.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// Worker threads never exceed this: one loop, two threads serve the whole SDK.
inline constexpr int k_max_worker_threads = 2;

class asio_svc_t {
public:
    asio_svc_t();
    ~asio_svc_t();
    asio_svc_t(const asio_svc_t&) = delete;
    asio_svc_t& operator=(const asio_svc_t&) = delete;

    boost::asio::io_context& svc() { return io_; }
    // Grows the worker threads to n (2 at most); never shrinks them.
    void run(int n);
    int thread_count();
    void inc_strand();
    void dec_strand();
    int64_t strand_count() const;
    // Waits (up to limit_ms; negative waits without limit) for every strand
    // to be released, then stops the loop and joins the workers. Returns
    // false, and stops nothing, when strands are still alive at the limit.
    bool stop(int limit_ms = -1);

private:
    void i_resize_threads(int n);

    int64_t strand_counter_ = 0;
    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::mutex threads_lock_;  // creation and growth may come from any thread
    int thread_count_ = 0;
    std::thread threads_[k_max_worker_threads];
};

// The process-wide service, created on first use; every call makes sure at
// least one worker runs.
asio_svc_t* asio_svc_get();
boost::asio::io_context& asio_svc_io_service();
class strand_r;
boost::asio::io_context& strand_io_service(strand_r s);

// Deletes the process-wide service when no strand is alive within limit_ms;
// only tests call it, the product never stops its loop.
bool asio_svc_stop_service(int limit_ms);
