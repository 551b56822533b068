// The device login reply as a camera sends it: a 12-byte header (command,
// length, status, big-endian) and an XML body whose "Ver" child selects the
// protocol. Each input is the whole reply stream of one camera, answered on
// loopback to a real login of the direct path; the login must report, a
// success must carry a connection and protocol 1 or 2, and everything the
// login made must be gone before the next input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "bas/mem.h"
#include "connect/authenticate.h"
#include "connect/connect_info.h"
#include "connect/connect_timeouts.h"
#include "connect/record_text.h"
#include "own_netns.h"
#include "reply_server.h"
#include "settle.h"

namespace {

// A camera that announces a body and sends less is given up after this;
// the other endings close the connection and end the login at once.
constexpr connect_timeouts_t k_timeouts{2000, 500, 500, 5000};
// Anything longer than a reply area and a little more is cut: the reply is
// refused by its announced length long before.
constexpr std::size_t k_max_reply = 1024;

struct reports_t {
    std::mutex m;
    int count = 0;
    int err = -1;
    int version = 0;
    bool socket = false;
};

fuzz_support::reply_server* server() {
    static fuzz_support::reply_server* s = [] {
        fuzz_enter_own_netns();
        return new fuzz_support::reply_server();
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    server();
    connect_set_timeouts(k_timeouts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > k_max_reply) size = k_max_reply;
    const int64_t mark = fuzz_support::strand_mark();
    server()->script({std::string(reinterpret_cast<const char*>(data), size)});

    reports_t reports;
    {
        auth_info_t login;
        record_text_set(login.user, "admin");
        record_text_set(login.password, "12345");
        record_text_set(login.sn, "QV0123456789A");
        connect_info_t info;
        info.kind = k_device_kind_race;
        info.path_mask = k_path_direct;
        record_text_set(info.sn, "QV0123456789A");
        record_text_set(info.endpoints[k_endpoint_direct_1].host, "127.0.0.1");
        info.endpoints[k_endpoint_direct_1].port = server()->port();
        const authenticate_t::result_t done(
            [&reports](int err, retained<socket_r> socket, int version, int, int) {
                std::lock_guard<std::mutex> g(reports.m);
                ++reports.count;
                reports.err = err;
                reports.version = version;
                reports.socket = static_cast<bool>(socket.get());
                if (static_cast<bool>(socket.get())) socket->close_socket();
            });
        authenticate_t* arbiter = mem_create_object<authenticate_t>();
        arbiter->authenticate(login, info, done);
        arbiter->release();
    }
    fuzz_support::wait_or_abort([&] {
        std::lock_guard<std::mutex> g(reports.m);
        return reports.count > 0;
    });
    fuzz_support::settle(mark);
    std::lock_guard<std::mutex> g(reports.m);
    if (reports.count != 1) std::abort();
    if (reports.err == 0 && (!reports.socket || (reports.version != 1 && reports.version != 2)))
        std::abort();
    return 0;
}
