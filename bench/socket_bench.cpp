// Loopback TCP throughput of the socket object (send_buffer of a header and a
// body as one chain, recv of the header and then the body), against plain
// Boost.Asio doing the same on the same event loop and threads: a gather
// async_write and two async_reads, each completion bound to an Asio strand.
// Arguments: header bytes, body bytes.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/buffer.h"
#include "bas/callback.h"
#include "bas/net/socket_ref.h"

namespace {

// Bytes moved per timed batch: large enough that setting a batch up is
// noise, small enough that each size runs several batches.
constexpr std::size_t k_batch_bytes = 32u << 20;

class completion {
public:
    void reset() {
        std::lock_guard<std::mutex> g(m_);
        done_ = false;
    }
    void done() {
        std::lock_guard<std::mutex> g(m_);
        done_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return done_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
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
        on_sent_ = [this](unsigned int, unsigned int) {
            if (--to_send_ > 0) tx_.send_buffer(message_, on_sent_);
        };
        on_header_ = [this](unsigned int, unsigned int) {
            rx_.recv(body_in_.data(), static_cast<uint32_t>(body_in_.size()), on_body_);
        };
        on_body_ = [this](unsigned int, unsigned int) {
            if (--to_receive_ == 0)
                done_.done();
            else
                receive_next();
        };
    }
    ~object_stream() {
        tx_.close_socket();
        rx_.close_socket();
        message_->release();
        tx_.release();
        rx_.release();
    }
    void run(std::size_t messages) {
        done_.reset();
        to_send_ = messages;
        to_receive_ = messages;
        receive_next();
        tx_.send_buffer(message_, on_sent_);
        done_.wait();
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
    completion done_;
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
    }
    void run(std::size_t messages) {
        done_.reset();
        to_send_ = messages;
        to_receive_ = messages;
        receive_next();
        send_next();
        done_.wait();
    }

private:
    void send_next() {
        const std::array<boost::asio::const_buffer, 2> pieces{boost::asio::buffer(header_out_),
                                                              boost::asio::buffer(body_out_)};
        boost::asio::async_write(
            tx_, pieces,
            boost::asio::bind_executor(tx_strand_, [this](boost::system::error_code, std::size_t) {
                if (--to_send_ > 0) send_next();
            }));
    }
    void receive_next() {
        boost::asio::async_read(
            rx_, boost::asio::buffer(header_in_),
            boost::asio::bind_executor(rx_strand_, [this](boost::system::error_code, std::size_t) {
                boost::asio::async_read(
                    rx_, boost::asio::buffer(body_in_),
                    boost::asio::bind_executor(rx_strand_,
                                               [this](boost::system::error_code, std::size_t) {
                                                   if (--to_receive_ == 0)
                                                       done_.done();
                                                   else
                                                       receive_next();
                                               }));
            }));
    }

    std::vector<char> header_out_, body_out_, header_in_, body_in_;
    tcp::socket tx_, rx_;
    boost::asio::io_context::strand tx_strand_, rx_strand_;
    std::size_t to_send_ = 0, to_receive_ = 0;
    completion done_;
};

template <class Stream>
void throughput(benchmark::State& state) {
    strand_r::set_threads_count(2);
    const auto header = static_cast<std::size_t>(state.range(0));
    const auto body = static_cast<std::size_t>(state.range(1));
    const std::size_t messages = messages_per_batch(header + body);
    Stream stream(header, body);
    for (auto _ : state) stream.run(messages);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * messages * (header + body)));
    state.counters["messages"] = static_cast<double>(messages);
}

void BM_SocketObject(benchmark::State& state) {
    throughput<object_stream>(state);
}
void BM_PlainAsio(benchmark::State& state) {
    throughput<asio_stream>(state);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int header : {12, 16})
        for (int body : {4 << 10, 64 << 10, 256 << 10}) b->Args({header, body});
}

BENCHMARK(BM_SocketObject)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_PlainAsio)->Apply(sizes)->UseRealTime();

}  // namespace
