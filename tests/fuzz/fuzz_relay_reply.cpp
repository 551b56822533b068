// The relay server's reply to the device login: a 12-byte header, then an
// XML body that either accepts the login or redirects it ("redirect" with
// "addr", "port", "addr_local", "port_local") to further servers, each of
// which answers in turn. An input is a chain of replies (a 2-byte length
// before each), answered on loopback to a real relay path; redirects name
// whatever they like, and run inside a network namespace of the target's
// own, where only loopback exists and this server listens on a fixed port
// the seeds can name. The path must report exactly once, and everything it
// made must be gone before the next input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bas/mem.h"
#include "connect/adopt.h"
#include "connect/connect_timeouts.h"
#include "connect/connect_types.h"
#include "connect/record_text.h"
#include "connect/relay_connect.h"
#include "own_netns.h"
#include "reply_chain.h"
#include "reply_server.h"
#include "settle.h"

namespace {

// The port the seeds' redirects name; free in the namespace of the target.
constexpr uint16_t k_relay_port = 9700;
// A server that announces a body and sends less is given up after this.
constexpr connect_timeouts_t k_timeouts{2000, 500, 500, 5000};
// More replies than redirect hops a path follows are never asked for.
constexpr std::size_t k_max_replies = 12;
constexpr std::size_t k_max_input = 8192;

struct reports_t {
    std::mutex m;
    int count = 0;
    int err = -1;
    bool socket = false;
    bool text = false;
};

fuzz_support::reply_server* server() {
    static fuzz_support::reply_server* s = [] {
        fuzz_enter_own_netns();
        return new fuzz_support::reply_server(k_relay_port);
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
    if (size > k_max_input) size = k_max_input;
    const int64_t mark = fuzz_support::strand_mark();
    server()->script(fuzz_support::replies_of(data, size, k_max_replies));

    reports_t reports;
    {
        auth_info_t login;
        record_text_set(login.user, "admin");
        record_text_set(login.password, "12345");
        record_text_set(login.sn, "QV0123456789A");
        relay_connect_t::report_t done(
            [&reports](int err, socket_r socket, int type, int, const char* text) {
                std::lock_guard<std::mutex> g(reports.m);
                ++reports.count;
                reports.err = err;
                reports.socket = static_cast<bool>(socket);
                reports.text = text != nullptr;
                if (type != connect_type_relay) std::abort();
                if (static_cast<bool>(socket)) socket.close_socket();
            });
        const retained<relay_connect_t*> path =
            connect_detail::adopt(mem_create_object<relay_connect_t>());
        path->connect("127.0.0.1", k_relay_port, done, &login, 0);
    }
    fuzz_support::wait_or_abort([&] {
        std::lock_guard<std::mutex> g(reports.m);
        return reports.count > 0;
    });
    fuzz_support::settle(mark);
    std::lock_guard<std::mutex> g(reports.m);
    if (reports.count != 1) std::abort();
    // A login goes through with its connection and the reply text; a
    // failure hands out neither.
    if ((reports.err == 0) != reports.socket || (reports.err == 0) != reports.text) std::abort();
    return 0;
}
