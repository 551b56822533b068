/*
 * Builds the login request that both the camera path and the relay path send, and reads the
 * protocol version from a reply. build_login_request formats the time and digests the credentials
 * with it. It then fills the XML message and puts a byte-swapped header in front of the encoded
 * text. The clock is a process-wide atomic function pointer, so tests can fix the time and get
 * known bytes.
 */
#include "connect/login_message.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "bas/md5.h"
#include "bas/mem.h"

namespace authenticate {

// Reverses the four bytes whatever the host order: the login command 1549, 0x0000060D, becomes
// 0x0D060000.
uint32_t qv_protocol_header_t::i_transfer(uint32_t value) {
    return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) |
           (value >> 24);
}

void qv_protocol_header_t::transfer() {
    command = i_transfer(command);
    length = i_transfer(length);
    status = i_transfer(status);
}

}  // namespace authenticate

namespace {

// The salt is part of the camera's protocol: both sides digest it.
constexpr char k_digest_salt[] = "pexrud";

bas::time_info_t phone_local_time() {
    return times_r::get_time_info(times_r::get_local_time());
}

// Atomic, so a test that swaps the clock never races a login that is reading it.
std::atomic<login_clock_fn> g_clock{&phone_local_time};

// Frees a text handed over by the XML object.
struct mem_text_t {
    char* text;
    explicit mem_text_t(char* t) : text(t) {}
    ~mem_text_t() { mem_free(text); }
    mem_text_t(const mem_text_t&) = delete;
    mem_text_t& operator=(const mem_text_t&) = delete;
};

}  // namespace

login_clock_fn login_set_clock(login_clock_fn fn) {
    return g_clock.exchange(fn ? fn : &phone_local_time);
}

char* format_login_time(char* out, int size) {
    if (!out || size <= 0) return out;
    // A four-digit year and five two-digit fields make 14 characters; a smaller size truncates the
    // text, which snprintf still terminates.
    const bas::time_info_t t = g_clock.load()();
    std::snprintf(out, static_cast<size_t>(size), "%04d%02d%02d%02d%02d%02d", t.year, t.month,
                  t.day, t.hour, t.minute, t.second);
    return out;
}

void make_login_digest(char* out, const char* first, const char* second, const char* time) {
    // Assembled to its full length: the credentials may be as long as their
    // fields allow.
    std::string input(k_digest_salt);
    if (time) input += time;
    if (first) input += first;
    if (second) input += second;
    unsigned char digest[16];
    CMD5Crypt md5;
    md5.GetMd5String(digest, input.data(), static_cast<int>(input.size()));
    static const char k_hex[] = "0123456789abcdef";
    // Each digest byte becomes two characters, high nibble first: 0xA7 gives 'a' then '7'.
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = k_hex[digest[i] >> 4];
        out[2 * i + 1] = k_hex[digest[i] & 0xF];
    }
    out[32] = 0;
    // The digest input holds the credentials; it does not linger.
    std::fill(input.begin(), input.end(), '\0');
}

void build_login_message(CXml& document, const auth_info_t& login) {
    char time[k_login_time_size];
    format_login_time(time, sizeof(time));
    char digest[k_login_digest_size];
    // When a token is present, it replaces user and password in the digest.
    if (login.token[0])
        make_login_digest(digest, login.token, nullptr, time);
    else
        make_login_digest(digest, login.user, login.password, time);
    char type[16];
    std::snprintf(type, sizeof(type), "%d", static_cast<int>(login.auth_type));

    document.new_root("Message", "1.0", "utf-8", "");
    // get_parent returns the cursor to the root, so each child is added as a sibling of the last.
    document.new_child("Authentication", digest).get_parent();
    document.new_child("Time", time).get_parent();
    document.new_child("Type", type).get_parent();
    document.new_child("Sn", login.sn).get_parent();
    document.new_child("Ver", "2.0").get_parent();
    if (login.user_name[0]) document.new_child("UserName", login.user_name).get_parent();
    if (login.web_url[0]) document.new_child("WebUrl", login.web_url).get_parent();
    // The stack copy of the digest is wiped before return.
    std::memset(digest, 0, sizeof(digest));
}

std::string build_login_request(const auth_info_t& login) {
    CXml document;
    build_login_message(document, login);
    const mem_text_t text(document.encode());
    if (!text.text) return std::string();
    const uint32_t length = static_cast<uint32_t>(std::strlen(text.text));
    authenticate::qv_protocol_header_t header{k_login_command, length, 0};
    header.transfer();
    // The header is followed by the text without its NUL: a 200-byte text gives a 212-byte request
    // whose header length is 200.
    std::string request(sizeof(header) + length, '\0');
    std::memcpy(request.data(), &header, sizeof(header));
    std::memcpy(request.data() + sizeof(header), text.text, length);
    return request;
}

int login_reply_version(const char* body) {
    CXml reply;
    // A null, undecodable or Ver-less reply falls back to protocol 1. Only a leading '1' in Ver's
    // text selects 1; anything else, empty text included, gives 2.
    if (!body || reply.decode(body) != 0) return 1;
    reply.get_root();
    if (!reply.first_child("Ver")) return 1;
    const mem_text_t text(reply.get_string());
    return text.text && text.text[0] == '1' ? 1 : 2;
}
