#pragma once
// The update check's request: the query's values, the digest that binds
// product code and version to the key the update server verifies, and the
// GET request line and header.

#include <cstdint>
#include <string>
#include <string_view>

struct update_query_t {
    std::string host;
    uint16_t port = 0;
    int32_t ctype = 0;
    std::string version;
    std::string os;
};

// The request path and the name of its query.
inline constexpr std::string_view k_update_path = "/Update.aspx";

// Upper-case hexadecimal MD5 of "<ctype>-<version>-<key>", over the raw
// version text.
std::string update_hash(int32_t ctype, std::string_view version);

// Every byte but letters, digits and "-._~" as %XX, so that no value can
// end its parameter, the request line or the header.
std::string update_percent_encode(std::string_view value);

// A host goes into the Host line: one holding a line break (or nothing) is
// never used.
bool update_host_usable(std::string_view host);

// "GET /Update.aspx?ctype=..&version=..[&os=..]&hash=.. HTTP/1.1" and the
// header, ending in the blank line.
std::string update_request_text(const update_query_t& q);
