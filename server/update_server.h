#pragma once
// The update check's exchange with the update server: one plain HTTP/1.1 GET
// over a connection of its own, guarded like the web-service transport, and
// its reply gathered until the header and the announced body are there.
// Every step runs on the object's strand; each query is answered once.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "bas/net/connector_ref.h"
#include "bas/net/socket_ref.h"
#include "server/transport_timing.h"
#include "server/update_query.h"
#include "server/update_reply.h"
#include "server/update_svc_impl.h"

class timeout_assist_t;

// The update check waits as long as the web-service transport does: the
// connect and the request write each within the step guard, the whole reply
// within the reply guard. Tests shorten them.
struct update_timing_t {
    uint32_t step_ms = k_websvc_step_timeout_ms;
    uint32_t reply_ms = k_websvc_reply_timeout_ms;
};

// What a caller asks; a missing text keeps the previous query's.
struct update_request_t {
    std::optional<std::string> host;
    uint16_t port = 0;
    int32_t ctype = 0;
    std::optional<std::string> version;
    std::optional<std::string> os;
};

// (result, body): 0 and the body, the status when it is not 200, or a code
// of the web-service family.
using update_done_t = bas::callback<void(int, std::string)>;

class UpdateSvcImpl::UpdateServer : public bas::active_object_tt<UpdateSvcImpl::UpdateServer> {
public:
    // The receive buffer; a read fills all but its last byte.
    static constexpr uint32_t k_buffer_size = 1024;
    static constexpr uint32_t k_read_size = k_buffer_size - 1;

    UpdateServer();
    ~UpdateServer();

    // Queues a query on the strand. An empty done only ends the running one.
    void query(const update_request_t& request, const update_done_t& done);
    void set_timing(const update_timing_t& timing);
    // Ends a running query (answered with the connection failure).
    void abandon();

    void i_while_reset_slots();

private:
    // One query's buffers, held by its pending steps: a step of a query
    // that was since replaced finds another one current and does nothing.
    struct exchange_t {
        std::string request;
        std::array<char, k_buffer_size> buffer{};
        update_reply_t reply;
    };
    using exchange_ptr = std::shared_ptr<exchange_t>;

    void i_query(update_request_t request, update_done_t done);
    void i_set_timing(update_timing_t timing);
    void i_abandon();
    void set_query_info(const update_request_t& request);
    void start_to_query(const update_done_t& done);
    void i_do_connect();
    void i_on_connect(const exchange_ptr& x, int error);
    std::string i_get_query_string() const;
    void i_do_send();
    void i_on_send(const exchange_ptr& x, unsigned int error);
    void i_do_recv();
    void i_on_recv(const exchange_ptr& x, unsigned int error, unsigned int n);
    // A step's outcome; false when it ended the query.
    bool i_step_ok(unsigned int error);
    void i_finish(int code, std::string body);

    connector_r connector_;
    socket_r socket_;
    timeout_assist_t* guard_ = nullptr;  // one reference
    update_query_t query_;
    exchange_ptr current_;
    update_done_t done_;
    update_timing_t timing_;
};
