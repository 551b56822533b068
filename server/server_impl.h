#pragma once
// The web-service transport: SOAP requests over HTTP/1.1 POST, one at a time
// from a first-in first-out queue on the transport's own strand, with a kept
// connection, per-step guards, its own reply completion rules and replayed
// cookies. Every request is answered exactly once.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "bas/net/connector_ref.h"
#include "bas/net/socket_ref.h"
#include "server/http_reply.h"
#include "server/mem_text.h"
#include "server/msg_type.h"
#include "server/transport_timing.h"

class timeout_assist_t;

using websvc_reply_t = bas::callback<void(unsigned int, const char*)>;
using websvc_fault_t = bas::callback<void(int, const char*)>;

// One queued request. The SOAP text came from the SDK allocation and is
// freed with the request, whatever its outcome.
struct CWebMessage {
    std::string operation;
    mem_text_t soap;
    MSG_TYPE_ type;
    websvc_reply_t reply;
};

// The transport's socket reference.
struct CSockTime {
    socket_r socket;
};

class ServerImpl : public bas::active_object_tt<ServerImpl> {
public:
    // Bytes of one read; the receive area has one more, always NUL.
    static constexpr uint32_t k_read_size = 1024;
    static constexpr std::size_t k_header_reserve = 1024;
    static constexpr std::size_t k_reply_reserve = 10240;

    ServerImpl();
    ~ServerImpl();

    // Setters take effect on the strand in call order, before any request
    // sent after them. A null host, or any text holding CR or LF (it would
    // end up in a header line), is ignored.
    void set_addr(const char* host, unsigned short port);
    void set_token_addr(const char* host, unsigned short port);
    void set_plat_info(const char* a, const char* b, const char* c);
    void set_keep_time(unsigned int seconds);
    void clear_cookies();
    void set_fault_callback(const websvc_fault_t& fault);
    void set_timing(const transport_timing_t& timing);

    // Takes over soap_text (from mem_malloc / mem_strdup / CXml::encode) and
    // returns at once; the result comes only through done, on the strand.
    // done should have no strand of its own: the text it gets is valid only
    // during the call (one that has a strand gets a copy).
    void send_message(const char* op, char* soap_text, const websvc_reply_t& done, MSG_TYPE_ type);
    // Drops every request that has not started; each is answered with the
    // cancel code in queue order.
    void cancel();

    void i_while_reset_slots();

private:
    using message_ptr = std::shared_ptr<CWebMessage>;
    enum class step { connect, header, body };

    void i_set_addr(std::string host, unsigned short port);
    void i_set_token_addr(std::string host, unsigned short port);
    void i_set_plat_info(std::string a, std::string b, std::string c);
    void i_set_keep_time(unsigned int seconds);
    void i_clear_cookies();
    void i_set_fault_callback(websvc_fault_t fault);
    void i_set_timing(transport_timing_t timing);
    void i_enqueue(message_ptr message);
    void i_cancel();

    // Starts queued requests until one is under way.
    void i_run_queue();
    // False when the request was answered at once.
    bool i_start();
    void i_send_header();
    void i_send_body();
    void i_read_first();
    void i_read_more();
    void i_on_step(step which, unsigned int error);
    void i_on_read(unsigned int error, unsigned int n);
    void i_decide();
    void i_finish(unsigned int code, const char* text);
    void i_fail(unsigned int code);
    uint32_t i_now();
    bas::callback<void(unsigned int, unsigned int)> i_step_done(step which);

    std::string host1_;
    unsigned short port1_ = 0;
    std::string host_line1_;
    std::string host2_;
    unsigned short port2_ = 0;
    std::string host_line2_;
    message_ptr current_;
    CSockTime sock_;
    uint32_t opened_at_ = 0;
    connector_r connector_;
    std::string header_;
    websvc_http::reply_assembler_t reply_;
    std::string cookie1_;
    std::string cookie2_;
    std::string platform_[3];
    std::deque<message_ptr> queue_;
    uint32_t keep_time_ = 0;
    bool ended_by_close_ = false;
    char recv_area_[k_read_size + 1];
    timeout_assist_t* guard_ = nullptr;  // one reference
    websvc_fault_t fault_;
    transport_timing_t timing_;
};

// Calls a reply or fault callback with a text that is valid only during the
// call: at once when the callback has no strand, otherwise posted with a copy.
void websvc_deliver_text(const websvc_reply_t& to, unsigned int code, const char* text);
void websvc_deliver_text(const websvc_fault_t& to, int code, const char* text);
