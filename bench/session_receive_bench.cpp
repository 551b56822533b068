// Receive path of the protocol port: live-video frames (0x0102) of 1 KB,
// 30 KB and 200 KB bodies in both protocol versions, streamed over loopback by
// the simulated camera's wire code running in a thread of this process (the
// benchmarks build without the test peers). Reports frames/s, bytes/s and the
// heap allocations the client makes per frame.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "bas/mem.h"
#include "bas/strand.h"
#include "net/net_port.h"
#include "tests/peers/common/device_protocol.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_COUNT_ALLOCATIONS 0
#else
#define QV_COUNT_ALLOCATIONS 1
#endif

#if QV_COUNT_ALLOCATIONS
// Every heap allocation of the process is counted; the camera thread's
// own are excluded by counting only while a client thread asks.
namespace {
constinit std::atomic<uint64_t> g_allocations{0};
}
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p) {
    __libc_free(p);
}
}
#endif

namespace {

using header_t = net::net_port_header_t;
using command_t = net::net_port_command_tt<net::net_port_header_t>;

// Bytes received per timed batch.
constexpr std::size_t k_batch_bytes = 64u << 20;

// The camera side: one connection, the open request read, then frames as
// fast as the connection takes them until it closes. Its frames are
// prepared once, so it allocates nothing while streaming.
class camera_stream {
public:
    camera_stream(int version, uint32_t body_bytes) : version_(version), body_(body_bytes) {
        listener_ = device_wire::listen_loopback(0, &port_);
        thread_ = std::thread([this] { run(); });
    }
    ~camera_stream() {
        stop_ = true;
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }

private:
    void run() {
        fd_ = ::accept(listener_, nullptr, nullptr);
        if (fd_ < 0) return;
        device_wire::header_t h;
        // The pre-header, then the open request.
        for (int i = 0; i < 2; ++i) {
            if (!device_wire::read_header(fd_, version_, h)) return;
            std::string body(h.length, '\0');
            if (h.length && !device_wire::read_exact(fd_, body.data(), h.length)) return;
        }
        std::string frame = device_wire::encode(
            device_wire::header_t{0x0102, body_, version_ == 1 ? 1u : 0u, h.serial}, version_);
        frame.append(body_, 'v');
        while (!stop_ && device_wire::write_all(fd_, frame.data(), frame.size())) {
        }
        ::close(fd_);
    }

    int version_;
    uint32_t body_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Counts the frames that reach the open command.
class frame_counter {
public:
    void add() {
        const uint64_t n = frames_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n >= target_.load(std::memory_order_relaxed)) {
            std::lock_guard<std::mutex> g(m_);
            cv_.notify_all();
        }
    }
    void wait_for(uint64_t more) {
        std::unique_lock<std::mutex> g(m_);
        target_ = frames_.load() + more;
        cv_.wait(g, [&] { return frames_.load() >= target_.load(); });
    }

private:
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> target_{UINT64_MAX};
    std::mutex m_;
    std::condition_variable cv_;
};

// Runs f on strand s and waits for it: the port's own steps run there.
template <class F>
void run_on(strand_r s, F f) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bas::callback<void()> job([&] {
        f();
        std::lock_guard<std::mutex> g(m);
        done = true;
        cv.notify_all();
    });
    s.post(job);
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return done; });
}

template <class P>
void receive(benchmark::State& state) {
    strand_r::set_threads_count(2);
    const auto body = static_cast<uint32_t>(state.range(0));
    const uint64_t frames_per_batch = std::max<uint64_t>(1, k_batch_bytes / body);
    camera_stream camera(P::header_size() == 16 ? 2 : 1, body);

    strand_r strand;
    strand.x_new_instance();
    auto* port = mem_create_object<net::net_port_tt<P>>();
    port->open(strand);
    socket_r s;
    s.x_new_instance();
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(camera.port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            state.SkipWithError("no connection to the camera");
            return;
        }
        s.attach_socket(fd);
    }
    run_on(strand, [&] { port->i_bind_socket(retained<socket_r>(s)); });
    s.release();

    frame_counter counter;
    auto* open = mem_create_object<command_t>();
    open->header = header_t{net::k_cmd_open_video, 0, 0, 0};
    open->set_reply_callback(command_t::message_cb([&counter](header_t h, retained<buffer*>) {
        if (net::code_of(h.command) == 0x0102) counter.add();
    }));
    run_on(strand, [&] { port->i_add_command(retained<command_t*>(open)); });
    open->send_request(open->get_header(), nullptr);
    counter.wait_for(1);

    uint64_t frames = 0;
#if QV_COUNT_ALLOCATIONS
    const uint64_t allocations_before = g_allocations.load();
#endif
    for (auto _ : state) {
        counter.wait_for(frames_per_batch);
        frames += frames_per_batch;
    }
#if QV_COUNT_ALLOCATIONS
    const uint64_t allocations = g_allocations.load() - allocations_before;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
#endif
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.SetBytesProcessed(static_cast<int64_t>(frames * body));
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);

    open->close();
    open->release();
    port->close();
    port->release();
    strand.release();
}

void BM_ReceiveV1(benchmark::State& state) {
    receive<qv_v1_protocol>(state);
}
void BM_ReceiveV2(benchmark::State& state) {
    receive<qv_v2_protocol>(state);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int body : {1 << 10, 30 << 10, 200 << 10}) b->Arg(body);
}

BENCHMARK(BM_ReceiveV1)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_ReceiveV2)->Apply(sizes)->UseRealTime();

}  // namespace
