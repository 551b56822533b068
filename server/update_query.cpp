/*
 * Builds the update request text. Each value is percent-encoded into the query string, and the
 * digest is computed over the raw version and added as the hash parameter. The host goes into the
 * Host line unchanged, so callers check it first with update_host_usable.
 */
#include "server/update_query.h"

#include "bas/md5.h"

namespace {

// The key the update server checks the digest against. It is part of the
// server's protocol, so it lives here and nowhere else.
constexpr std::string_view k_update_hash_key = "%!]TKW";

constexpr char k_hex_digits[] = "0123456789ABCDEF";

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string update_hash(int32_t ctype, std::string_view version) {
    std::string input = std::to_string(ctype);
    input += '-';
    input += version;
    input += '-';
    input += k_update_hash_key;
    // The 16-byte MD5 digest is written as 32 upper-case hex digits, high nibble first.
    unsigned char digest[16];
    CMD5Crypt md5;
    md5.GetMd5String(digest, input.data(), static_cast<int>(input.size()));
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (const unsigned char b : digest) {
        hex += k_hex_digits[b >> 4];
        hex += k_hex_digits[b & 0x0f];
    }
    return hex;
}

std::string update_percent_encode(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        // Letters, digits and -._~ pass unchanged; a space becomes %20 and the byte 0xC3 becomes
        // %C3.
        if (unreserved(c)) {
            out += ch;
            continue;
        }
        out += '%';
        out += k_hex_digits[c >> 4];
        out += k_hex_digits[c & 0x0f];
    }
    return out;
}

bool update_host_usable(std::string_view host) {
    // An empty host, or one holding CR, LF or a NUL byte that could end the Host line early, is
    // refused.
    return !host.empty() && host.find_first_of("\r\n") == std::string_view::npos &&
           host.find('\0') == std::string_view::npos;
}

std::string update_request_text(const update_query_t& q) {
    std::string out = "GET ";
    out += k_update_path;
    out += "?ctype=";
    out += std::to_string(q.ctype);
    out += "&version=";
    out += update_percent_encode(q.version);
    if (!q.os.empty()) {
        out += "&os=";
        out += update_percent_encode(q.os);
    }
    out += "&hash=";
    // The digest takes q.version unencoded: a version "1 2" is sent as 1%202 but hashed as "1 2".
    out += update_hash(q.ctype, q.version);
    out += " HTTP/1.1\r\n";
    out += "Host:";
    out += q.host;
    out += ':';
    out += std::to_string(q.port);
    out += "\r\nAccept:*/*\r\nConnection:Keep-Alive\r\n\r\n";
    return out;
}
