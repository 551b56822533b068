/*
 * Drives the relay path: a connect attempt to the relay server, then the login exchange on its
 * socket as a chain of steps (send, header, body), each bound by i_step. One timer covers the
 * whole exchange, and exchange_ numbers each exchange so that i_end_exchange makes a late time-out
 * stale. A reply that names servers queues them in redirects_. i_fail then starts the next one
 * through connect until the queue is empty or the hop limit is reached, so the path's report fires
 * once, at the end.
 */
#include "connect/relay_connect.h"

#include <cstring>

#include "bas/cxml.h"
#include "bas/mem.h"
#include "connect/adopt.h"
#include "connect/connect_timeouts.h"
#include "connect/connect_types.h"

namespace {

// A text handed over by the XML object, freed on scope exit; null reads as
// empty.
class xml_text_t {
public:
    explicit xml_text_t(char* t) : text_(t) {}
    ~xml_text_t() { mem_free(text_); }
    xml_text_t(const xml_text_t&) = delete;
    xml_text_t& operator=(const xml_text_t&) = delete;
    std::string str() const { return text_ ? std::string(text_) : std::string(); }

private:
    char* text_;
};

// The has flags record whether a child was present at all. A present child with empty text is
// still queued and then skipped, while an absent one is not queued.
struct redirect_reply_t {
    bool has_addr = false;
    bool has_addr_local = false;
    std::string addr, addr_local;
    int port = 0, port_local = 0;
};

// Ports outside the 16-bit range name no server; they count as absent.
uint16_t port_value(int value) {
    // 70000 and -1 both give 0, the same port child_int returns for a missing child.
    return value > 0 && value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

// The text of the named child of the cursor; false when there is no such child.
bool child_text(CXml& xml, const char* name, std::string* out) {
    if (!xml.first_child(name)) return false;
    *out = xml_text_t(xml.get_string()).str();
    // Back to the redirect element, so the next lookup searches its siblings.
    xml.get_parent();
    return true;
}

int child_int(CXml& xml, const char* name) {
    if (!xml.first_child(name)) return 0;
    const int value = xml.get_int(0);
    xml.get_parent();
    return value;
}

redirect_reply_t read_redirect(const char* body) {
    redirect_reply_t r;
    CXml reply;
    // A body that cannot be decoded, or that has no redirect element, leaves every flag false,
    // which the caller takes as a logged-in reply.
    if (reply.decode(body) != 0) return r;
    reply.get_root();
    if (!reply.first_child("redirect")) return r;
    r.has_addr = child_text(reply, "addr", &r.addr);
    r.port = child_int(reply, "port");
    r.has_addr_local = child_text(reply, "addr_local", &r.addr_local);
    r.port_local = child_int(reply, "port_local");
    return r;
}

}  // namespace

relay_connect_t::relay_connect_t() {
    reply_timer_.x_new_instance();
}

relay_connect_t::~relay_connect_t() {
    i_clear_redirect_list();
    reply_timer_.cancel();
    reply_timer_.release();
    // Wipes the copied credentials.
    std::memset(static_cast<void*>(&login_), 0, sizeof(login_));
}

void relay_connect_t::connect(const char* host, uint16_t port, callback_m* report,
                              const auth_info_t* login, int /*unused*/) {
    // Redirected connects pass null and so log in with the copy made by the first call.
    if (login) {
        login_ = *login;
        login_.seal();
    }
    // An empty host starts nothing and reports nothing.
    if (!host || !host[0]) return;
    const retained<relay_connect_t*> self(this);
    const report_t path_report(report);
    const relay_connect_manager::report_t on_connect(
        [self, path_report](int error, socket_r socket) {
            self.get()->i_on_connect(error, socket, path_report);
        });
    const retained<relay_connect_manager*> attempt =
        connect_detail::adopt(mem_create_object<relay_connect_manager>());
    attempt->connect(host, port, on_connect);
}

relay_connect_t::io_report_t relay_connect_t::i_step(
    void (relay_connect_t::*step)(unsigned int, unsigned int, const retained<socket_r>&,
                                  const report_t&),
    const retained<socket_r>& socket, const report_t& report) {
    const retained<relay_connect_t*> self(this);
    // Each step holds the path object, the socket and the report, so all of them stay alive while
    // the I/O is pending.
    return io_report_t([self, step, socket, report](unsigned int error, unsigned int bytes) {
        (self.get()->*step)(error, bytes, socket, report);
    });
}

void relay_connect_t::i_on_connect(int error, socket_r socket, const report_t& report) {
    if (error != 0) return i_fail(error, report);
    const retained<socket_r> held(socket);
    send_ = build_login_request(login_);
    if (send_.empty()) return i_fail(k_err_connect_failed, report);

    // The timer is armed before the send, so relay_reply_ms covers send, header and body together.
    const int64_t exchange = ++exchange_;
    const retained<relay_connect_t*> self(this);
    bas::callback<void()> on_timeout(
        [self, exchange, held] { self.get()->i_on_reply_timeout(exchange, held); });
    // Delivered on the socket's strand, where the exchange's steps run, so a
    // time-out and the step that ends the exchange never overlap.
    on_timeout.set_strand(socket.get_strand());
    reply_timer_.wait(connect_timeouts().relay_reply_ms, on_timeout);

    // send_ is a member so the request bytes outlive this call while the send is pending.
    socket.send(send_.data(), static_cast<uint32_t>(send_.size()),
                i_step(&relay_connect_t::i_on_send, held, report));
}

void relay_connect_t::i_on_send(unsigned int error, unsigned int /*bytes*/,
                                const retained<socket_r>& socket, const report_t& report) {
    if (error != 0) {
        i_end_exchange();
        return i_fail(static_cast<int>(error), report);
    }
    std::memset(static_cast<void*>(&header_), 0, sizeof(header_));
    socket->recv(&header_, sizeof(header_),
                 i_step(&relay_connect_t::i_on_recv_header, socket, report));
}

void relay_connect_t::i_on_recv_header(unsigned int error, unsigned int /*bytes*/,
                                       const retained<socket_r>& socket, const report_t& report) {
    if (error != 0) {
        i_end_exchange();
        return i_fail(static_cast<int>(error), report);
    }
    header_.transfer();
    if (header_.status != 0) {
        i_end_exchange();
        return i_fail(k_err_login_refused, report);
    }
    // The body must leave room for a terminator: because reply_ is zeroed, a length below
    // k_login_reply_area leaves at least one zero after the body.
    if (header_.length >= k_login_reply_area) {
        // Refused rather than read past the reply area.
        i_end_exchange();
        socket->close_socket();
        return i_fail(k_err_connect_failed, report);
    }
    std::memset(reply_, 0, sizeof(reply_));
    // An empty body is replaced by the default relay reply and handled at once as a received body.
    if (header_.length == 0) {
        const size_t n = std::strlen(k_default_relay_reply);
        static_assert(sizeof(k_default_relay_reply) <= k_login_reply_area);
        std::memcpy(reply_, k_default_relay_reply, n + 1);
        return i_on_recv_body(0, static_cast<unsigned int>(n), socket, report);
    }
    socket->recv(reply_, header_.length, i_step(&relay_connect_t::i_on_recv_body, socket, report));
}

void relay_connect_t::i_on_recv_body(unsigned int error, unsigned int /*bytes*/,
                                     const retained<socket_r>& socket, const report_t& report) {
    // Ended first, on every outcome, so the timer can no longer close this socket.
    i_end_exchange();
    if (error != 0) return i_fail(static_cast<int>(error), report);
    if (reply_[0] == 0) {
        socket->close_socket();
        return i_fail(k_err_connect_failed, report);
    }
    const redirect_reply_t r = read_redirect(reply_);
    // The named servers are tried in turn; when none can be followed the
    // path ends as failed.
    if (r.has_addr && r.has_addr_local && r.addr == r.addr_local && r.port == r.port_local) {
        redirects_.push_back({r.addr, port_value(r.port), report});
        return i_fail(k_err_connect_failed, report);
    }
    if (r.has_addr || r.has_addr_local) {
        if (r.has_addr) redirects_.push_back({r.addr, port_value(r.port), report});
        if (r.has_addr_local)
            redirects_.push_back({r.addr_local, port_value(r.port_local), report});
        return i_fail(k_err_connect_failed, report);
    }
    // No redirect: the socket is logged in and is reported with need-login 0 and the reply text.
    i_clear_redirect_list();
    report.call(0, socket.get(), connect_type_relay, 0, reply_);
}

bool relay_connect_t::i_check_next_redirect() {
    while (!redirects_.empty()) {
        redirect_info_t entry = std::move(redirects_.front());
        redirects_.pop_front();
        // An empty address starts no connect and so would never report.
        if (entry.host.empty()) continue;
        // hops_ counts across all the path's replies, so servers that keep redirecting stop at the
        // limit.
        if (hops_ >= k_max_redirect_hops) break;
        ++hops_;
        connect(entry.host.c_str(), entry.port, entry.report, nullptr, 0);
        return true;
    }
    i_clear_redirect_list();
    return false;
}

void relay_connect_t::i_clear_redirect_list() {
    redirects_.clear();
}

void relay_connect_t::i_fail(int code, const report_t& report) {
    // While a queued server can be started, the failure is not reported; that server's outcome
    // decides the result.
    if (i_check_next_redirect()) return;
    report.call(code, socket_r(), connect_type_relay, 0, nullptr);
}

void relay_connect_t::i_end_exchange() {
    // Any armed time-out now carries an older number and does nothing.
    ++exchange_;
    reply_timer_.cancel();
}

void relay_connect_t::i_on_reply_timeout(int64_t exchange, const retained<socket_r>& socket) {
    // A stale number means that exchange has already ended, possibly on another server's socket.
    if (exchange != exchange_.load()) return;
    // The pending read then fails and the path moves on.
    socket->close_socket();
}
