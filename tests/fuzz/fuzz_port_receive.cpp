// The protocol port's receive loop on any byte stream a camera could send:
// the first byte picks the version and the chunking, the rest arrives over a
// real connection in chunks of varying size. Every input must end in one
// error report (end of stream or bad header) with nothing read out of bounds
// and every body delivered whole with its NUL behind.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "bas/buffer.h"
#include "bas/mem.h"
#include "bas/strand.h"
#include "net/net_port.h"
#include "read_sizes.h"

namespace {

using header_t = net::net_port_header_t;
using command_t = net::net_port_command_tt<net::net_port_header_t>;

// Sends of 1 to this many bytes, so that headers and bodies split anywhere.
constexpr size_t k_max_chunk = 64;

class ended_t {
public:
    void set(unsigned int code) {
        std::lock_guard<std::mutex> g(m_);
        ++count_;
        code_ = code;
        cv_.notify_all();
    }
    unsigned int wait() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return count_ > 0; });
        return code_;
    }
    int count() {
        std::lock_guard<std::mutex> g(m_);
        return count_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
    unsigned int code_ = 0;
};

// Reads every delivered body to its end and the byte behind it.
void check_body(const header_t& h, const retained<buffer*>& b) {
    if (!b.get()) {
        if (h.length != 0) __builtin_trap();
        return;
    }
    if (b.get()->total_length() != static_cast<int32_t>(h.length)) __builtin_trap();
    void* data = nullptr;
    int len = 0;
    buffer_iterator(b.get(), 0).peek_data(&data, &len);
    if (len != static_cast<int>(h.length) || static_cast<char*>(data)[len] != 0) __builtin_trap();
}

template <class P>
void run(const uint8_t* data, size_t size, unsigned seed) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    strand_r strand;
    strand.x_new_instance();
    auto* port = mem_create_object<net::net_port_tt<P>>();
    port->open(strand);
    ended_t ended;
    port->evt_error = bas::callback<void(unsigned int)>([&ended](unsigned int e) { ended.set(e); });
    port->evt_unmatched_message = bas::callback<void(header_t, retained<buffer*>)>(
        [](header_t h, retained<buffer*> b) { check_body(h, b); });

    command_t* commands[4];
    const uint32_t codes[4] = {0x0401, 0x0101, 0x0A01, 0x0702};
    socket_r s;
    s.x_new_instance();
    s.attach_socket(fds[0]);
    {
        // Placed and bound on the strand, as the session does it.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bas::callback<void()> setup([&] {
            port->i_bind_socket(retained<socket_r>(s));
            for (int i = 0; i < 4; ++i) {
                commands[i] = mem_create_object<command_t>();
                commands[i]->header = header_t{codes[i], 0, 0, 0};
                commands[i]->set_reply_callback(command_t::message_cb(
                    [](header_t h, retained<buffer*> b) { check_body(h, b); }));
                port->i_add_command(retained<command_t*>(commands[i]));
            }
            std::lock_guard<std::mutex> g(m);
            done = true;
            cv.notify_all();
        });
        strand.post(setup);
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return done; });
    }
    s.release();

    read_sizes_t sizes(seed, k_max_chunk);
    size_t at = 0;
    while (at < size && ended.count() == 0) {
        const size_t chunk = sizes.next(size - at);
        const ssize_t n = ::send(fds[1], data + at, chunk, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
    const unsigned int code = ended.wait();
    if (code != 1 && code != 2 && code != 104 && code != 32) __builtin_trap();
    ::close(fds[1]);

    for (command_t* c : commands) {
        c->close();
        c->release();
    }
    port->close();
    port->release();
    strand.release();
    if (ended.count() != 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    strand_r::set_threads_count(2);
    const uint8_t mode = data[0];
    if (mode & 1)
        run<qv_v2_protocol>(data + 1, size - 1, mode >> 1);
    else
        run<qv_v1_protocol>(data + 1, size - 1, mode >> 1);
    return 0;
}
