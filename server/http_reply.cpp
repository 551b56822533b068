/*
 * Turns the raw bytes of a web-service exchange into decisions without doing any I/O.
 * build_request_header writes a POST header for one of three service paths, and reply_assembler_t
 * gathers the reply one read at a time. After each read, complete() asks reply_complete whether an
 * envelope end, an HTML end or the announced Content-Length has arrived, and reply_cut_short tells
 * a reply that ended early from a whole one. decide then splits a complete reply into header block
 * and body, or into a status code and fault text. take_cookies and announces_close read that
 * header block for the cookies to replay and for whether the connection may be kept.
 */
#include "server/http_reply.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "server/websvc_errors.h"
#include "server/websvc_settings.h"

namespace websvc_http {

namespace {

constexpr std::string_view k_content_length = "Content-Length:";
constexpr std::string_view k_envelope_end = ":Envelope>";
constexpr std::string_view k_cookie = "Cookie:";
// The platform's session cookie is never replayed: the cookie that carries
// the sign-in is always the one on the last cookie line.
constexpr std::string_view k_session_cookie = "ASP.NET_SessionId";
constexpr std::string_view k_crlf = "\r\n";

// No reply is this long; a Content-Length beyond it stays here rather than
// wrapping round to a small number.
constexpr uint64_t k_length_cap = 1'000'000'000'000'000'000ull;

// Takes the rest of the Cookie line after the colon, leading space kept, up to the first CR or LF
// or the end of the block; "Cookie: a=1\r\n" gives " a=1".
std::string_view cookie_value(std::string_view block, std::size_t at) {
    const std::size_t start = at + k_cookie.size();
    // A lone CR or LF ends the value too: a server must not be able to put
    // a line of its own into the next request's header.
    std::size_t end = block.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    return block.substr(start, end - start);
}

}  // namespace

std::size_t find_header_end(std::string_view text) {
    return text.find(k_header_end);
}

uint64_t content_length(std::string_view text, std::size_t header_end) {
    // No header end, or one at position 0, means there is no header, so the length is 0; a
    // Content-Length found at position 0 counts as absent too, as in has_content_length.
    if (header_end == std::string_view::npos || header_end == 0) return 0;
    const std::string_view head = text.substr(0, header_end);
    const std::size_t at = head.find(k_content_length);
    if (at == std::string_view::npos || at == 0) return 0;
    // The line end is searched in the whole text, so a Content-Length on the last header line ends
    // at the blank line's CR LF.
    std::size_t line_end = text.find(k_crlf, at);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view line = text.substr(at, line_end - at);
    // Everything after the line's first colon is scanned, and spaces or other non-digits are
    // skipped rather than ending the number, so " 1 2x3" reads as 123.
    line.remove_prefix(line.find(':') + 1);
    uint64_t sum = 0;
    uint64_t weight = 1;
    // Digits are read from the right with weights 1, 10, 100 and so on: for "1234" the sum goes 4,
    // 34, 234, 1234. Once the weight reaches the cap, any further nonzero digit pins the sum at
    // the cap, and every addition is capped, so the result never exceeds k_length_cap.
    for (std::size_t i = line.size(); i-- > 0;) {
        const char c = line[i];
        if (c < '0' || c > '9') continue;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (weight >= k_length_cap) {
            if (digit != 0) sum = k_length_cap;
            continue;
        }
        sum = std::min(k_length_cap, sum + digit * weight);
        weight *= 10;
    }
    return sum;
}

bool reply_complete(std::string_view text, uint64_t received) {
    // A SOAP envelope end counts as complete whatever the Content-Length says.
    if (text.size() >= k_envelope_end.size() && text.ends_with(k_envelope_end)) return true;
    // The HTML end tag is looked for 9 characters from the end, so it counts only when exactly two
    // characters follow it. It must be all lower case or all upper case.
    if (text.size() >= 9) {
        const std::string_view tag = text.substr(text.size() - 9, 7);
        if (tag == "</html>" || tag == "</HTML>") return true;
    }
    const std::size_t header = find_header_end(text);
    if (header == std::string_view::npos || header == 0) return false;
    if (!has_content_length(text, header)) return false;
    // Example: a header end at 100 and a Content-Length of 50 make the reply complete once 100 +
    // 50 + 4 = 154 bytes have been received. received counts bytes read, not the kept text, so a
    // reply cut at a NUL still completes.
    return received >= header + content_length(text, header) + k_header_end.size();
}

bool has_content_length(std::string_view text, std::size_t header_end) {
    if (header_end == std::string_view::npos || header_end == 0) return false;
    const std::size_t at = text.substr(0, header_end).find(k_content_length);
    return at != std::string_view::npos && at != 0;
}

bool reply_cut_short(std::string_view text, uint64_t received) {
    const std::size_t header = find_header_end(text);
    if (header == std::string_view::npos || header == 0) return false;
    // Uses the same sum as reply_complete, so with a header end at 100 and a length of 50, 153
    // received bytes are cut short. Without a Content-Length the length reads as 0, and a reply
    // whose blank line has arrived is never cut short.
    return received < header + content_length(text, header) + k_header_end.size();
}

bool same_host(std::string_view a, std::string_view b) {
    // Texts of different lengths never match, and an empty text matches nothing, not even another
    // empty one. Only ASCII A to Z are folded.
    if (a.empty() || a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

const char* request_path(MSG_TYPE_ type) {
    switch (type) {
        case MSG_TYPE_CLIENT:
            return "/Service/Clientex.asmx";
        case MSG_TYPE_TOKEN:
            return "/TokenService.asmx";
        case MSG_TYPE_MANAGE:
            return "/Service/Manage.asmx";
    }
    return nullptr;
}

void build_request_header(const request_header_t& h, std::string& out) {
    out.clear();
    out += "POST ";
    // request_path picks one of three paths by message type.
    out += request_path(h.type);
    out += " HTTP/1.1\r\n";
    out += "Content-Type: text/xml; charset=utf-8\r\n";
    out += h.host_line;
    out += "\r\n";
    out += "Content-Length: ";
    out += std::to_string(h.body_length);
    out += "\r\n";
    out += "SOAPAction: \"";
    // The token service's SOAPAction uses the provider namespace and op with no slash between
    // them; the other types join the service namespace and op with '/'.
    if (h.type == MSG_TYPE_TOKEN) {
        out += websvc_provider_namespace();
    } else {
        out += websvc_service_namespace();
        out += '/';
    }
    out += h.op;
    out += "\"\r\n";
    out += "User-Agent: ";
    // The User-Agent is the three platform texts joined by single spaces.
    out += h.platform[0];
    out += ' ';
    out += h.platform[1];
    out += ' ';
    out += h.platform[2];
    // cookie2 is sent only after a nonempty cookie1, joined by ';' with no space; with no cookie1
    // there is no Cookie line at all.
    if (!h.cookie1.empty()) {
        out += "\r\nCookie: ";
        out += h.cookie1;
        if (!h.cookie2.empty()) {
            out += ';';
            out += h.cookie2;
        }
    }
    out += "\r\n\r\n";
}

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

decision_t decide(std::string_view text) {
    decision_t d;
    // An empty reply is a bad reply, not a bad status.
    if (text.empty()) {
        d.code = k_websvc_bad_reply;
        return d;
    }
    const std::string_view status = text.substr(0, text.find_first_of("\r\n"));
    const std::size_t header = find_header_end(text);
    // A status line without "200 OK", or a reply with no blank line, is a bad status. It is also a
    // server fault when the status line holds "500 Internal Server Error" after its first
    // character and the blank line exists; fault_text then starts at the CR LF CR LF.
    if (header == std::string_view::npos || status.find("200 OK") == std::string_view::npos) {
        const std::size_t at = status.find("500 Internal Server Error");
        if (at != std::string_view::npos && at > 0 && header != std::string_view::npos) {
            d.fault = true;
            d.fault_text = text.substr(header);
        }
        d.code = k_websvc_bad_status;
        return d;
    }
    // header_block runs through the last header line's CR LF, and body starts at the blank line's
    // CR LF: for "H: v\r\n\r\nX" they are "H: v\r\n" and "\r\nX".
    d.header_block = text.substr(0, header + k_crlf.size());
    d.body = text.substr(header + k_crlf.size());
    return d;
}

void take_cookies(std::string_view block, std::string& cookie1, std::string& cookie2) {
    // The last Cookie line feeds cookie1 and the one before it feeds cookie2; a Cookie found at
    // position 0 counts as none.
    const std::size_t c1 = block.rfind(k_cookie);
    if (c1 == std::string_view::npos || c1 == 0) return;
    // A line is skipped when the session cookie name appears anywhere from that line to the end of
    // the block, and the cookie then keeps its old value.
    if (block.find(k_session_cookie, c1) == std::string_view::npos)
        cookie1 = cookie_value(block, c1);
    // The search for the earlier line starts just before the last one, so it cannot find the same
    // line again.
    const std::size_t c2 = block.rfind(k_cookie, c1 - 1);
    if (c2 == std::string_view::npos || c2 == 0) return;
    if (block.find(k_session_cookie, c2) == std::string_view::npos)
        cookie2 = cookie_value(block, c2);
}

bool announces_close(std::string_view block) {
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    const auto trim = [](std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        return t;
    };
    // Header lines are split at CR LF. Each line whose trimmed name equals "Connection", ignoring
    // case, has its comma-separated options compared, also ignoring case, so "Connection:
    // keep-alive, Close" returns true.
    while (!block.empty()) {
        std::size_t end = block.find(k_crlf);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view line = block.substr(0, end);
        block.remove_prefix(std::min(block.size(), end + k_crlf.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !same(trim(line.substr(0, colon)), "Connection"))
            continue;
        // A list of options: "close" may stand among others.
        std::string_view options = line.substr(colon + 1);
        while (!options.empty()) {
            const std::size_t comma = std::min(options.find(','), options.size());
            if (same(trim(options.substr(0, comma)), "close")) return true;
            options.remove_prefix(std::min(options.size(), comma + 1));
        }
    }
    return false;
}

void reply_assembler_t::reset(std::size_t reserve, std::size_t limit) {
    text_.clear();
    text_.reserve(reserve);
    received_ = 0;
    limit_ = limit;
    sized_ = false;
}

void reply_assembler_t::append(const char* data, std::size_t n) {
    // Only the bytes before a NUL are kept, while received grows by the whole n, so completion
    // still counts the full read.
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', n));
    text_.append(data, nul ? static_cast<std::size_t>(nul - data) : n);
    received_ += n;
    // Room is made only once per reply, on the first read after which the header is complete;
    // later reads do not resize.
    if (sized_) return;
    const std::size_t header = find_header_end(text_);
    if (header == std::string_view::npos || header == 0) return;
    sized_ = true;
    // Example: a header end at 200 and a Content-Length of 5000 announce 5204 bytes, and with a
    // limit of 4096 room for 4096 is reserved. A saturated length is capped by the limit before
    // the cast.
    const uint64_t announced = header + k_header_end.size() + content_length(text_, header);
    text_.reserve(static_cast<std::size_t>(std::min<uint64_t>(announced, limit_)));
}

}  // namespace websvc_http
