/*
 * Runs one NAT-traversal attempt. connect copies its arguments into fixed buffers, takes a
 * reference on the object and starts a thread. That thread resolves host1 (cache first, then the
 * resolver), parses it into server_addr_ and, through the shared xstun_client, opens a control
 * session that carries this object as user data. connected_to_peer hands the descriptor to the
 * caller's socket, calls result_, starts a report session and gives the reference back. Any
 * failure before the session starts goes through i_fail instead, which reports k_err_nat_failed
 * and releases that same reference.
 */
#include "nat2/nat2.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <boost/asio/ip/address_v4.hpp>
#include <cstring>
#include <mutex>

#include "bas/class_record.h"
#include "bas/retained.h"
#include "bas/times.h"
#include "nat2/host_ip_cache.h"
#include "nat2/nat2_binder.h"
#include "nat2/nat_timeouts.h"
#include "nat2/pj2/ctrling.h"
#include "nat2/pj2/session_connecter.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/xstun_client.h"

namespace {

const char k_sender[] = "nat2";
// These are the longest lengths copied. Because copy_cut zero-fills, they leave room for a
// terminator in sn_[20] and in each 50-byte host buffer.
constexpr size_t k_sn_max = 19;
constexpr size_t k_host_max = 49;
// The target every control session announces; the server knows what it means.
const char k_target_host[] = "127.0.0.1";
constexpr uint16_t k_target_port = 9768;
// The two address texts and the constant every report carries.
const char k_report_text[] = "127.0.0.1";
constexpr uint32_t k_report_constant = 1;
// Room for a resolved address text.
constexpr int k_resolved_size = 32;

std::once_flag g_client_once;

std::unique_ptr<xstun_client>& client_holder() {
    // Made on first need, so it ends before the statics it uses.
    static std::unique_ptr<xstun_client> holder;
    return holder;
}

void copy_cut(char* dst, size_t dst_size, const char* src, size_t max) {
    // Zero-filled first, so a copy cut at max bytes stays terminated. For example, a 25-character
    // sn keeps its first 19 characters, and a null src gives an empty text.
    std::memset(dst, 0, dst_size);
    if (src) std::memcpy(dst, src, strnlen(src, max));
}

}  // namespace

xstun_client* nat2_t::client() {
    // call_once makes the client once per process even when several threads ask at the same time.
    // A failed creation is not retried, so client() keeps returning null after that.
    std::call_once(g_client_once, [] {
        client_holder() = xstun_client_create(&nat2_t::connected_to_peer, nullptr, true);
        if (!client_holder()) trav_log(1, k_sender, "traversal client could not be created");
    });
    return client_holder().get();
}

nat2_t::nat2_t()
    : server_addr_(),
      start_ms_(0),
      end_ms_(0),
      sn_(),
      host1_(),
      port1_(0),
      host2_(),
      port2_(0),
      host3_(),
      port3_(0),
      policy_(QV_CONNECT_POLICY_NONE) {
    client();
}

nat2_t::~nat2_t() {
    if (!thread_ || !thread_->joinable()) return;
    // The last release may run on the attempt thread itself, through i_fail. Joining a thread from
    // itself throws, so that thread is detached instead.
    if (thread_->get_id() == std::this_thread::get_id())
        thread_->detach();
    else
        thread_->join();
}

bool nat2_t::connect(socket_r socket, const char* sn, const char* host1, int port1,
                     const char* host2, int port2, const char* host3, int port3,
                     QVConnectPolicy policy, callback_m* result) {
    // The attempt thread may report at once and drop the caller's last
    // reference before thread_ below is assigned: the object must outlive
    // this call.
    retained<nat2_t*> hold(this);
    if (thread_) {
        // One attempt per object: a second one would lose the first's thread.
        bas::callback<void(int, socket_r)>(result).call(k_err_nat_failed, socket);
        return true;
    }
    copy_cut(sn_, sizeof sn_, sn, k_sn_max);
    copy_cut(host1_, sizeof host1_, host1, k_host_max);
    copy_cut(host2_, sizeof host2_, host2, k_host_max);
    copy_cut(host3_, sizeof host3_, host3, k_host_max);
    port1_ = port1;
    port2_ = port2;
    port3_ = port3;
    policy_ = policy;
    socket_ = socket;
    result_ = bas::callback<void(int, socket_r)>(result);
    // The attempt's own reference, taken before the thread can run, is given
    // back once the outcome has been reported.
    retain();
    try {
        thread_ = std::make_shared<std::thread>([this] { i_do_connect(); });
    } catch (const std::system_error&) {
        // If the thread cannot be created, the failure is reported at once on the caller's thread,
        // and the reference taken above is given back.
        i_fail();
    }
    return true;
}

void nat2_t::i_fail() {
    result_.call(k_err_nat_failed, socket_);
    release();
}

void nat2_t::i_do_connect() {
    xstun_client* cl = client();
    // host1 needs at least one dot. A name such as localhost fails before any lookup.
    if (!cl || !is_valid_addr(host1_)) {
        i_fail();
        return;
    }
    const char* address = host1_;
    if (need_dns(host1_)) {
        address = query_url_to_ip(host1_);
        if (!address) {
            char resolved[k_resolved_size] = {};
            if (!convert_url_to_ip(host1_, resolved, sizeof resolved)) {
                i_fail();
                return;
            }
            // If another thread cached this name in the meantime, its entry is kept. The text
            // returned stays valid for the life of the process.
            address = host_ip_cache_insert(host1_, resolved);
        }
    }
    // An address that is not a dotted IPv4 text, a port outside 0..65535, or a session that will
    // not start each fails the attempt.
    if (!parse_server(address, port1_, &server_addr_) ||
        cl->call([this] { return i_open_control_session(); }) != 0) {
        i_fail();
        return;
    }
}

int nat2_t::i_open_control_session() {
    xstun_client* cl = client();
    connecter* session = ctrling_connecter_new(
        cl, &server_addr_, static_cast<int>(nat_timeouts().ctrling_timeout.count()));
    if (!session) return -1;
    // This user data is how connected_to_peer finds the object, and it is why the reference from
    // connect is held until then.
    connecter_set_user_data(session, this);
    connecter_set_peer_sn(session, sn_);
    connecter_set_target(session, k_target_host, k_target_port, policy_);
    // Taken just before the start, so the reported duration covers only the control session.
    start_ms_ = times_r::get_sys_millseconds();
    if (connecter_start(session) != 0) {
        // A session that will not start is destroyed here, and i_do_connect's failure path reports
        // the outcome instead.
        connecter_destroy(session);
        return -1;
    }
    return 0;
}

void nat2_t::connected_to_peer(connecter* session, int fd, trav_status_t status, void*) {
    if (!session) return;
    nat2_t* self = static_cast<nat2_t*>(connecter_get_user_data(session));
    if (!self) {
        // Inbound UPnP connections have no owner; their descriptor stays
        // with the mapping, which closes it.
        if (status == trav_status_connected && fd >= 0) ::close(fd);
        return;
    }
    // A connected descriptor is attached to the caller's socket, giving 0. If no socket is present
    // it is closed and k_err_nat_no_socket is reported. Any other status reports k_err_nat_failed.
    int result = k_err_nat_failed;
    if (status == trav_status_connected && fd >= 0) {
        if (self->socket_) {
            self->socket_.attach_socket(fd);
            result = 0;
        } else {
            // Nobody can take the connection: it must not leak.
            ::close(fd);
            result = k_err_nat_no_socket;
        }
    }
    self->result_.call(result, self->socket_);
    self->end_ms_ = times_r::get_sys_millseconds();

    const nat_timeouts_t t = nat_timeouts();
    // The report carries both prediction deltas, the elapsed milliseconds (for example, a start of
    // 1000 and an end of 3500 give 2500), the constant and the status.
    connecter* report = report_connecter_new(
        client(), &self->server_addr_, static_cast<int>(t.report_timeout.count()), self->sn_,
        k_report_text, k_report_text, connecter_get_own_predict_delta(session),
        connecter_get_remote_predict_delta(session),
        static_cast<uint32_t>(self->end_ms_ - self->start_ms_), k_report_constant, status);
    // A report that fails to start is destroyed. One that starts is not destroyed here.
    if (report && connecter_start(report) != 0) connecter_destroy(report);
    connecter_destroy(session);
    // Gives back the reference taken in connect, so the object may be destroyed by this call.
    self->release();
}

bool nat2_t::parse_server(const char* address, int port, sockaddr_in* out) {
    // Ports run from 0 to 65535, so 70000 is rejected. make_address_v4 accepts only a dotted IPv4
    // text.
    if (!address || !out || port < 0 || port > 0xFFFF) return false;
    boost::system::error_code ec;
    const auto ip = boost::asio::ip::make_address_v4(address, ec);
    if (ec) return false;
    *out = sockaddr_in{};
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<uint16_t>(port));
    // to_uint gives the address in host order, so it is converted to network order as sin_port is.
    out->sin_addr.s_addr = htonl(ip.to_uint());
    return true;
}

bool nat2_t::is_valid_addr(const char* text) {
    // This checks only that a dot is present. Whether the text is a well-formed address is decided
    // later, in parse_server.
    return text && std::strchr(text, '.') != nullptr;
}

bool nat2_t::need_dns(const char* text) {
    if (!text) return false;
    for (const char* p = text; *p; ++p)
        if (!(*p == '.' || (*p >= '0' && *p <= '9'))) return true;
    return false;
}

const char* nat2_t::query_url_to_ip(const char* host) {
    return host_ip_cache_query(host);
}

bool nat2_t::convert_url_to_ip(const char* host, char* out, int size) {
    return host_resolve(host, out, size);
}

void register_nat2() {
    static class_record_t<nat2_vtbl_t> record;
    static vtbl_m* nat2 =
        nat2_fill_record<nat2_t>(record);  // fill once: the table may already be in use
    class_registry_register(nat2);
}

namespace {
// Runs register_nat2 during static initialization, so the class is registered before any lookup by
// its identifier.
const int g_nat2_registered = _autorun_help_get_result_(&register_nat2);
}
