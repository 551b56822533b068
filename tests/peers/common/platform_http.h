/*
 * Reads HTTP requests off a socket and builds the replies for a simulated SOAP service.
 * read_request splits one request from a byte buffer that lives across calls, so requests sent
 * back to back are served in turn. parse_call then finds the operation element in the body, and
 * arg pulls its named children out as unescaped text. Replies are built the other way: xml_escape
 * guards text, soap_envelope or fault_body wraps it, and http_reply adds the status line and
 * headers. The two namespace strings are read from the environment once and then cached.
 */
#pragma once
// HTTP and XML pieces of the simulated platform: reading one request off a
// connection, the few XML reads a SOAP request needs, escaping, and the
// reply texts. Written from the wire format alone.

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The two namespaces, read from the same settings as the client's.
inline std::string namespace_setting(const char* env, const char* fallback, bool slash) {
    // An unset or empty variable gives the fallback, and so does a value holding a control
    // character, a double quote or DEL.
    const char* v = std::getenv(env);
    std::string text = v && *v ? v : fallback;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == 0x7f) {
            text = fallback;
            break;
        }
    while (!text.empty() && text.back() == '/') text.pop_back();
    if (slash) text += '/';
    return text;
}
inline const std::string& service_ns() {
    // Built on first use only; later changes to the environment are not seen.
    static const std::string v =
        namespace_setting("QV_SERVICE_NAMESPACE", "http://ws.ostrevalmine.example/service", false);
    return v;
}
inline const std::string& provider_ns() {
    static const std::string v =
        namespace_setting("QV_PROVIDER_NAMESPACE", "http://token.ostrevalmine.example/", true);
    return v;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a closed peer give an
// error instead of raising SIGPIPE. An error or a zero-byte send returns false.
inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips spaces and tabs from both ends, but a carriage return only from the end.
inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

struct request_t {
    std::string raw;  // every byte received for this request
    std::string method, path;
    // Order and duplicates are kept as received.
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;
    // Names are compared without regard to case and the first match wins, so a repeated header
    // yields its first value.
    std::optional<std::string> header(std::string_view name) const {
        const std::string want = lower(name);
        for (const auto& h : headers)
            if (lower(h.first) == want) return h.second;
        return std::nullopt;
    }
};

// Reads one request; pending holds bytes read past the previous one. False
// when the connection ended or the request cannot be read.
inline bool read_request(int fd, std::string& pending, request_t& out, std::string& why) {
    std::size_t end;
    char chunk[4096];
    // Bytes left over from an earlier request count, so no recv happens when a whole header is
    // already buffered.
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            // An empty why with false means the peer closed cleanly between requests rather than
            // partway through one.
            why = pending.empty() ? "" : "incomplete header";
            return false;
        }
        pending.append(chunk, static_cast<std::size_t>(n));
    }
    out = request_t{};
    const std::string head = pending.substr(0, end);
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    // The request line is split at its first two spaces, so "POST /svc HTTP/1.1" gives method
    // "POST" and path "/svc"; the version is not kept.
    const std::size_t s1 = first.find(' ');
    const std::size_t s2 = first.find(' ', s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos) {
        why = "bad request line";
        return false;
    }
    out.method = first.substr(0, s1);
    out.path = first.substr(s1 + 1, s2 - s1 - 1);
    // head stops before the final blank line, so the last header has no CRLF of its own. find then
    // returns npos, the line runs to the end of head and the loop stops. A request line with no
    // headers never enters the loop.
    while (line_end != std::string::npos && line_end < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line = head.substr(
            start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            out.headers.emplace_back(line, "");  // kept so that checks can see it
            continue;
        }
        // The name is kept as sent; only the value is trimmed.
        out.headers.emplace_back(line.substr(0, colon), std::string(trim(line.substr(colon + 1))));
    }
    std::size_t length = 0;
    // The "0" prefix lets an empty value parse as zero; with no header at all the body is taken as
    // empty.
    if (const auto cl = out.header("Content-Length")) length = std::stoul("0" + *cl);
    // Waits for the whole body. With the blank line found at offset 60 and a Content-Length of 12,
    // pending must hold 60 + 4 + 12 = 76 bytes.
    while (pending.size() < end + 4 + length) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            why = "incomplete body";
            return false;
        }
        pending.append(chunk, static_cast<std::size_t>(n));
    }
    out.raw = pending.substr(0, end + 4 + length);
    out.body = pending.substr(end + 4, length);
    // Only this request's bytes are removed; anything read past them stays in pending for the next
    // call.
    pending.erase(0, end + 4 + length);
    return true;
}

// Only &, <, > and the double quote are replaced; an apostrophe is left as is.
inline std::string xml_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

inline std::string xml_unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        // An & with no later semicolon, or with an unknown entity, is copied as a literal & and
        // scanning resumes at the next character, so "a&b" and "&x;" pass through unchanged.
        const std::size_t semi = s.find(';', i);
        const std::string_view ent = s.substr(i, semi == std::string_view::npos ? 1 : semi - i + 1);
        if (ent == "&amp;")
            out += '&';
        else if (ent == "&lt;")
            out += '<';
        else if (ent == "&gt;")
            out += '>';
        else if (ent == "&quot;")
            out += '"';
        else if (ent == "&apos;")
            out += '\'';
        else {
            out += '&';
            continue;
        }
        // Jumps to the entity's semicolon; the loop's increment then moves past it.
        i = semi;
    }
    return out;
}

// The operation element of a SOAP request: its name and its xmlns.
struct soap_call_t {
    std::string op;
    std::string xmlns;
    std::string inner;  // the operation element's content
};

inline std::optional<soap_call_t> parse_call(std::string_view body) {
    // The first text ending in ":Body>" marks the body under any prefix. The next '<' must open
    // the operation element; a closing tag there means an empty body and gives nullopt.
    const std::size_t b = body.find(":Body>");
    if (b == std::string_view::npos) return std::nullopt;
    std::size_t lt = body.find('<', b);
    if (lt == std::string_view::npos || body.substr(lt, 2) == "</") return std::nullopt;
    // The name ends at whitespace, '/' or '>' and keeps any prefix: "<m:Login
    // xmlns=\"urn:a\"><u>x</u></m:Login>" gives op "m:Login", xmlns "urn:a" and inner "<u>x</u>".
    std::size_t name_end = body.find_first_of(" \t\r\n/>", lt + 1);
    if (name_end == std::string_view::npos) return std::nullopt;
    soap_call_t call;
    call.op = std::string(body.substr(lt + 1, name_end - lt - 1));
    const std::size_t gt = body.find('>', name_end);
    if (gt == std::string_view::npos) return std::nullopt;
    const std::string_view attrs = body.substr(name_end, gt - name_end);
    // Only a default xmlns attribute is read; a prefixed xmlns:m declaration leaves xmlns empty.
    const std::size_t x = attrs.find("xmlns=\"");
    if (x != std::string_view::npos) {
        const std::size_t q = attrs.find('"', x + 7);
        call.xmlns = std::string(attrs.substr(x + 7, q - x - 7));
    }
    // A self-closing operation element returns with an empty inner.
    if (body[gt - 1] == '/') return call;
    const std::string close = "</" + call.op + ">";
    // The content ends at the first matching close tag after the start tag.
    const std::size_t c = body.find(close, gt);
    if (c == std::string_view::npos) return std::nullopt;
    call.inner = std::string(body.substr(gt + 1, c - gt - 1));
    return call;
}

// Text of the child element name in inner: nullopt when absent, "" when empty.
inline std::optional<std::string> arg(std::string_view inner, const std::string& name) {
    // Only exact tags match, so a child written with attributes or a namespace prefix counts as
    // absent. The open form wins when it appears together with an empty form.
    const std::string empty = "<" + name + " />";
    const std::string empty2 = "<" + name + "/>";
    const std::string open = "<" + name + ">";
    const std::size_t e = inner.find(empty);
    const std::size_t e2 = inner.find(empty2);
    const std::size_t o = inner.find(open);
    if (o == std::string_view::npos) {
        if (e != std::string_view::npos || e2 != std::string_view::npos) return std::string();
        return std::nullopt;
    }
    const std::size_t c = inner.find("</" + name + ">", o);
    // An open tag with no close tag counts as absent.
    if (c == std::string_view::npos) return std::nullopt;
    return xml_unescape(inner.substr(o + open.size(), c - o - open.size()));
}

// Unescapes a control argument: \r \n \t \0 \\ \xHH.
inline std::string c_unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end is copied as is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            // \s also gives a space.
            case 's':
                out += ' ';
                break;
            case 'x':
                // Needs two characters after the x, so "\x41" gives the byte 0x41. With fewer, the
                // x is dropped and what follows is copied unchanged.
                if (i + 2 < s.size()) {
                    out +=
                        static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                    i += 2;
                }
                break;
            default:
                // Any other escaped character stands for itself, so a doubled backslash gives one
                // backslash and \q gives q.
                out += c;
        }
    }
    return out;
}

inline std::string soap_envelope(std::string_view body_xml) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // The envelope uses the SOAP 1.2 namespace.
    out +=
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>";
    out += body_xml;
    out += "</soap:Body></soap:Envelope>";
    return out;
}

// The fault code is always soap:Receiver, and the reason is escaped into its text.
inline std::string fault_body(std::string_view reason) {
    std::string f =
        "<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>"
        "<soap:Reason><soap:Text xml:lang=\"en\">";
    f += xml_escape(reason);
    f += "</soap:Text></soap:Reason><soap:Detail /></soap:Fault>";
    return soap_envelope(f);
}

// The server's exception text around a message, as its faults carry it.
inline std::string exception_text(std::string_view message) {
    std::string t =
        "Platform.Services.ServiceException: Server was unable to process request. "
        "---> Platform.ServiceException: ";
    t += message;
    t += " at Ostrevalmine.Platform.Clientex.Invoke(String op)\n   --- End of inner exception";
    return t;
}

// extra_headers is inserted verbatim, so each header in it must end with "\r\n". Passing false for
// with_length leaves Content-Length out.
inline std::string http_reply(int status, std::string_view reason, std::string_view body,
                              std::string_view extra_headers, bool with_length = true) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    out += "Cache-Control: private, max-age=0\r\n";
    out += "Content-Type: application/soap+xml; charset=utf-8\r\n";
    out += extra_headers;
    // Counts the bytes of body as given.
    if (with_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

}  // namespace platform
