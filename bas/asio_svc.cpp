/*
 * One io_context serves the whole process, and a work guard keeps its workers inside run() while
 * they are idle. asio_svc_get creates the service under a global lock and tops the workers up to
 * one. Threads are only ever added, to two at most. Strands count themselves in and out, and stop
 * waits for that count to reach 0 before it drops the guard, stops the loop and joins the workers.
 */
#include "bas/asio_svc.h"

#include <chrono>

#include "bas/atomic.h"
#include "bas/bio_base.h"
#include "bas/strand_ref.h"

namespace {

std::mutex g_svc_lock;
asio_svc_t* g_svc = nullptr;

}  // namespace

asio_svc_t::asio_svc_t()
    : work_(std::make_unique<decltype(work_)::element_type>(io_.get_executor())) {}

asio_svc_t::~asio_svc_t() {
    stop();
    work_.reset();
}

void asio_svc_t::run(int n) {
    i_resize_threads(n);
}

int asio_svc_t::thread_count() {
    std::lock_guard<std::mutex> guard(threads_lock_);
    return thread_count_;
}

void asio_svc_t::i_resize_threads(int n) {
    // Capped at two; only the missing threads start, so repeated calls add none.
    if (n > k_max_worker_threads) n = k_max_worker_threads;
    std::lock_guard<std::mutex> guard(threads_lock_);
    while (thread_count_ < n) {
        threads_[thread_count_] = std::thread([this] { io_.run(); });
        ++thread_count_;
    }
}

void asio_svc_t::inc_strand() {
    atomic_increment(&strand_counter_);
}
void asio_svc_t::dec_strand() {
    atomic_decrement(&strand_counter_);
}
int64_t asio_svc_t::strand_count() const {
    return atomic_read(&strand_counter_);
}

bool asio_svc_t::stop(int limit_ms) {
    if (io_.stopped()) return true;
    const auto start = std::chrono::steady_clock::now();
    while (strand_count() > 0) {
        if (limit_ms >= 0 &&
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limit_ms))
            return false;
        sleep_ms(1);
    }
    // Dropping the guard and stopping the loop make each worker's run() return, so the joins below
    // finish.
    work_.reset();
    io_.stop();
    std::lock_guard<std::mutex> guard(threads_lock_);
    for (int i = 0; i < thread_count_; ++i)
        if (threads_[i].joinable()) threads_[i].join();
    thread_count_ = 0;
    return true;
}

asio_svc_t* asio_svc_get() {
    asio_svc_t* svc;
    {
        std::lock_guard<std::mutex> guard(g_svc_lock);
        if (!g_svc) g_svc = mem_create_object<asio_svc_t>();
        svc = g_svc;
    }
    // Called outside the global lock; run takes threads_lock_ and starts a worker only while the
    // count is 0.
    svc->run(1);
    return svc;
}

boost::asio::io_context& asio_svc_io_service() {
    return asio_svc_get()->svc();
}

boost::asio::io_context& strand_io_service(strand_r) {
    return asio_svc_io_service();
}

bool asio_svc_stop_service(int limit_ms) {
    std::lock_guard<std::mutex> guard(g_svc_lock);
    if (!g_svc) return true;
    if (!g_svc->stop(limit_ms)) return false;
    mem_delete_object(g_svc);
    g_svc = nullptr;
    return true;
}
