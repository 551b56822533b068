// Loopback TCP throughput of the socket object (send_buffer of a header and a
// body as one chain, recv of the header and then the body), against plain
// Boost.Asio doing the same on the same event loop and threads: a gather
// async_write and two async_reads, each completion bound to an Asio strand.
// Arguments: header bytes, body bytes.
//
// Each path reports the heap allocations and allocated bytes per message of
// the whole process while a batch runs: a payload copied through the heap
// shows as bytes per message near the message size. BM_ObjectOverAsio
// alternates batches of both paths on one pair of connections each, pass
// against pass, so that the ratio is not skewed by a load that changes
// between separate benchmarks.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/buffer.h"
#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bench_alloc.h"
#include "bench_side_by_side.h"

namespace {

// Bytes moved per timed batch: large enough that setting a batch up is
// noise, small enough that each size runs several batches.
constexpr std::size_t k_batch_bytes = 32u << 20;

// The end of a batch: both the sender's last completion and the receiver's
// last message have run. The sender's completion can come after the receiver
// already has every byte; a stream destroyed or restarted before it would be
// touched by it.
class batch_end {
public:
    void start() {
        std::lock_guard<std::mutex> g(m_);
        pending_ = k_sides;
        failed_ = false;
    }
    // The last touch of a side: its caller must not use the stream after it.
    void side_done(bool failed) {
        std::lock_guard<std::mutex> g(m_);
        failed_ = failed_ || failed;
        if (--pending_ == 0 || failed) cv_.notify_all();
    }
    // Both sides done: true. A side's error: false at once, since the other
    // side may wait for bytes that will never come; it ends when its stream
    // is closed (wait_all).
    bool wait() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return pending_ == 0 || failed_; });
        return !failed_;
    }
    void wait_all() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return pending_ == 0; });
    }

private:
    static constexpr int k_sides = 2;  // sender and receiver
    std::mutex m_;
    std::condition_variable cv_;
    int pending_ = 0;
    bool failed_ = false;
};

// Two ends of one loopback connection, as plain descriptors.
std::pair<int, int> loopback_pair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return {client, server};
}

std::size_t messages_per_batch(std::size_t message_bytes) {
    return std::max<std::size_t>(1, k_batch_bytes / message_bytes);
}

// The socket objects: sender and receiver each on their own strand.
class object_stream {
public:
    object_stream(std::size_t header, std::size_t body)
        : header_out_(header, 'h'), body_out_(body, 'b'), header_in_(header), body_in_(body) {
        auto [a, b] = loopback_pair();
        tx_.x_new_instance();
        rx_.x_new_instance();
        tx_.attach_socket(a);
        rx_.attach_socket(b);
        message_ = buffer::create();
        message_->append_ptr(header_out_.data(), static_cast<int>(header));
        message_->append_ptr(body_out_.data(), static_cast<int>(body));
        on_sent_ = [this](unsigned int error, unsigned int) {
            if (error != 0 || --to_send_ == 0)
                end_.side_done(error != 0);
            else
                tx_.send_buffer(message_, on_sent_);
        };
        on_header_ = [this](unsigned int error, unsigned int) {
            if (error != 0)
                end_.side_done(true);
            else
                rx_.recv(body_in_.data(), static_cast<uint32_t>(body_in_.size()), on_body_);
        };
        on_body_ = [this](unsigned int error, unsigned int) {
            if (error != 0 || --to_receive_ == 0)
                end_.side_done(error != 0);
            else
                receive_next();
        };
    }
    ~object_stream() {
        tx_.close_socket();
        rx_.close_socket();
        // After a failed batch the other side ends on the close.
        end_.wait_all();
        message_->release();
        tx_.release();
        rx_.release();
    }
    // False when the batch failed; the stream is then unusable.
    bool run(std::size_t messages, bench_alloc::totals& allocations) {
        to_send_ = messages;
        to_receive_ = messages;
        end_.start();
        bench_alloc::window counting(allocations, bench_alloc::reach::whole_process);
        receive_next();
        tx_.send_buffer(message_, on_sent_);
        return end_.wait();
    }

private:
    void receive_next() {
        rx_.recv(header_in_.data(), static_cast<uint32_t>(header_in_.size()), on_header_);
    }

    std::vector<char> header_out_, body_out_, header_in_, body_in_;
    socket_r tx_, rx_;
    buffer* message_ = nullptr;
    bas::callback<void(unsigned int, unsigned int)> on_sent_, on_header_, on_body_;
    std::size_t to_send_ = 0, to_receive_ = 0;  // each touched by one strand only
    batch_end end_;
};

// The same exchange in plain Asio on the process-wide event loop.
class asio_stream {
public:
    using tcp = boost::asio::ip::tcp;

    asio_stream(std::size_t header, std::size_t body)
        : header_out_(header, 'h'),
          body_out_(body, 'b'),
          header_in_(header),
          body_in_(body),
          tx_(asio_svc_io_service()),
          rx_(asio_svc_io_service()),
          tx_strand_(asio_svc_io_service()),
          rx_strand_(asio_svc_io_service()) {
        auto [a, b] = loopback_pair();
        tx_.assign(tcp::v4(), a);
        rx_.assign(tcp::v4(), b);
    }
    ~asio_stream() {
        boost::system::error_code ignored;
        tx_.close(ignored);
        rx_.close(ignored);
        end_.wait_all();
    }
    bool run(std::size_t messages, bench_alloc::totals& allocations) {
        to_send_ = messages;
        to_receive_ = messages;
        end_.start();
        bench_alloc::window counting(allocations, bench_alloc::reach::whole_process);
        receive_next();
        send_next();
        return end_.wait();
    }

private:
    void send_next() {
        const std::array<boost::asio::const_buffer, 2> pieces{boost::asio::buffer(header_out_),
                                                              boost::asio::buffer(body_out_)};
        boost::asio::async_write(tx_, pieces,
                                 boost::asio::bind_executor(
                                     tx_strand_, [this](boost::system::error_code ec, std::size_t) {
                                         if (ec || --to_send_ == 0)
                                             end_.side_done(static_cast<bool>(ec));
                                         else
                                             send_next();
                                     }));
    }
    void receive_next() {
        boost::asio::async_read(
            rx_, boost::asio::buffer(header_in_),
            boost::asio::bind_executor(
                rx_strand_, [this](boost::system::error_code ec, std::size_t) {
                    if (ec) {
                        end_.side_done(true);
                        return;
                    }
                    boost::asio::async_read(
                        rx_, boost::asio::buffer(body_in_),
                        boost::asio::bind_executor(
                            rx_strand_, [this](boost::system::error_code ec, std::size_t) {
                                if (ec || --to_receive_ == 0)
                                    end_.side_done(static_cast<bool>(ec));
                                else
                                    receive_next();
                            }));
                }));
    }

    std::vector<char> header_out_, body_out_, header_in_, body_in_;
    tcp::socket tx_, rx_;
    boost::asio::io_context::strand tx_strand_, rx_strand_;
    std::size_t to_send_ = 0, to_receive_ = 0;
    batch_end end_;
};

void count_allocations(benchmark::State& state, const bench_alloc::totals& allocations,
                       double messages) {
    if (!bench_alloc::k_counts_allocations || messages <= 0) return;
    state.counters["allocs_per_msg"] = static_cast<double>(allocations.allocations) / messages;
    state.counters["alloc_bytes_per_msg"] = static_cast<double>(allocations.bytes) / messages;
}

template <class Stream>
void throughput(benchmark::State& state) {
    strand_r::set_threads_count(2);
    const auto header = static_cast<std::size_t>(state.range(0));
    const auto body = static_cast<std::size_t>(state.range(1));
    const std::size_t messages = messages_per_batch(header + body);
    Stream stream(header, body);
    bench_alloc::totals allocations;
    for (auto _ : state) {
        if (!stream.run(messages, allocations)) {
            state.SkipWithError("a send or receive failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * messages * (header + body)));
    state.counters["messages"] = static_cast<double>(messages);
    count_allocations(state, allocations, static_cast<double>(state.iterations() * messages));
}

void BM_SocketObject(benchmark::State& state) {
    throughput<object_stream>(state);
}
void BM_PlainAsio(benchmark::State& state) {
    throughput<asio_stream>(state);
}

// Batches of both paths, pass against pass (bench_side_by_side.h), each
// batch timed on the process's CPU clock: the work runs on the event loop's
// threads while this one waits, and time the machine gives to other
// processes, which stalls one path's batch and not the other's, counts for
// neither. object_over_asio is plain Asio's CPU time over the object's for
// the same bytes: 0.95 is an object 5% slower. The wall-clock ratio is kept
// as a second figure.
void BM_ObjectOverAsio(benchmark::State& state) {
    strand_r::set_threads_count(2);
    const auto header = static_cast<std::size_t>(state.range(0));
    const auto body = static_cast<std::size_t>(state.range(1));
    const std::size_t messages = messages_per_batch(header + body);
    object_stream object(header, body);
    asio_stream plain(header, body);
    bench_alloc::totals object_allocations, plain_allocations;
    bool failed = false;
    std::vector<double> wall_ratios;
    double object_wall = 0;
    auto object_pass = [&] {
        const double start = bench_side::now(bench_side::clock_kind::wall);
        failed |= !object.run(messages, object_allocations);
        object_wall = bench_side::now(bench_side::clock_kind::wall) - start;
    };
    auto plain_pass = [&] {
        const double start = bench_side::now(bench_side::clock_kind::wall);
        failed |= !plain.run(messages, plain_allocations);
        if (object_wall > 0)
            wall_ratios.push_back((bench_side::now(bench_side::clock_kind::wall) - start) /
                                  object_wall);
    };
    const bench_side::pairs_result r = bench_side::side_by_side(
        state, object_pass, plain_pass, bench_side::clock_kind::process_cpu);
    if (failed) {
        state.SkipWithError("a send or receive failed");
        return;
    }
    const double bytes = static_cast<double>(messages * (header + body));
    constexpr double k_mb = 1e6;
    state.counters["object_cpu_MBps"] = bytes / r.first / k_mb;
    state.counters["asio_cpu_MBps"] = bytes / r.second / k_mb;
    bench_side::report_ratio(state, "object_over_asio", r.ratio, r.ratio_low, r.ratio_high,
                             r.pairs);
    state.counters["object_over_asio_wall"] = bench_side::median(wall_ratios);
    const double sent = static_cast<double>(r.pairs) * static_cast<double>(messages);
    if (bench_alloc::k_counts_allocations) {
        state.counters["object_allocs_per_msg"] =
            static_cast<double>(object_allocations.allocations) / sent;
        state.counters["asio_allocs_per_msg"] =
            static_cast<double>(plain_allocations.allocations) / sent;
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int header : {12, 16})
        for (int body : {4 << 10, 64 << 10, 256 << 10}) b->Args({header, body});
}

BENCHMARK(BM_SocketObject)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_PlainAsio)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_ObjectOverAsio)
    ->Apply(sizes)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
