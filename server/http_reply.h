#pragma once
// The transport's view of HTTP: the request header it writes, and how it
// gathers a reply, decides when it is complete, judges its status and takes
// the cookies it replays. No I/O here, so every rule can be fed bytes
// directly.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/msg_type.h"

namespace websvc_http {

inline constexpr std::string_view k_header_end = "\r\n\r\n";

// Position of the first CR LF CR LF, or npos.
std::size_t find_header_end(std::string_view text);

// The Content-Length value of the header before header_end: the digits of
// its line read from the last to the first, other characters skipped.
// Saturates instead of wrapping, so that no length can look satisfied early.
uint64_t content_length(std::string_view text, std::size_t header_end);

// Whether the header before header_end carries a Content-Length line.
bool has_content_length(std::string_view text, std::size_t header_end);

// Whether a reply whose text is `text` and of which `received` bytes arrived
// is complete: it ends in ":Envelope>", or in an HTML end tag and CR LF, or
// the header announced a length and the header plus that body have arrived.
// A reply without a length is complete only by its end or by the server
// closing the connection, never by a read that happens to end after the
// blank line.
bool reply_complete(std::string_view text, uint64_t received);

// Whether the server closed before the body its header announced had
// arrived: what came is a part, and must not pass for the whole reply.
bool reply_cut_short(std::string_view text, uint64_t received);

// One request's header, up to and including the blank line.
struct request_header_t {
    MSG_TYPE_ type = MSG_TYPE_CLIENT;
    std::string_view host_line;  // "Host: <host>" or empty
    std::string_view op;
    uint64_t body_length = 0;
    std::string_view platform[3];
    std::string_view cookie1;
    std::string_view cookie2;
};
const char* request_path(MSG_TYPE_ type);
void build_request_header(const request_header_t& h, std::string& out);

// Whether two host texts name the same host (letters compared without case).
bool same_host(std::string_view a, std::string_view b);

// Texts that must not reach a header line.
bool has_line_break(std::string_view text);

// The outcome of a complete reply.
struct decision_t {
    uint32_t code = 0;              // 0, or a transport code
    std::string_view body;          // from the blank line's CR LF on, when code is 0
    bool fault = false;             // a server fault: fault_text goes to the fault callback
    std::string_view fault_text;    // from the CR LF CR LF on
    std::string_view header_block;  // through the last header line's CR LF, when code is 0
};
decision_t decide(std::string_view text);

// Updates the two replayed cookies from a header block.
void take_cookies(std::string_view header_block, std::string& cookie1, std::string& cookie2);

// Whether a header block says "Connection: close": the server ends the
// connection after this reply, so no later request may count on it.
bool announces_close(std::string_view header_block);

// Gathers one reply from successive reads.
class reply_assembler_t {
public:
    // Empties the text, keeping at least reserve bytes of room. Once the
    // header has come, room for the announced length is made at once, up to
    // limit bytes, so that a large reply is not copied again and again as
    // it grows.
    void reset(std::size_t reserve, std::size_t limit);
    // Appends one read of n bytes. A NUL byte ends what is kept of this read
    // (the reply is handled as text); the count still grows by n.
    void append(const char* data, std::size_t n);
    bool complete() const { return reply_complete(text_, received_); }
    const std::string& text() const { return text_; }
    uint64_t received() const { return received_; }

private:
    std::string text_;
    uint64_t received_ = 0;
    std::size_t limit_ = 0;
    bool sized_ = false;  // room made for the announced length
};

}  // namespace websvc_http
