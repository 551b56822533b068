#pragma once
// The device login message: a 12-byte big-endian header and an XML text with
// a salted MD5 digest of the credentials. The same message logs in to a
// camera and to a relay server.

#include <cstdint>
#include <string>

#include "bas/cxml.h"
#include "bas/times.h"
#include "connect/auth_info.h"

namespace authenticate {

// Header of the login exchange and of the relay exchange. Kept in host order
// in memory; transfer swaps all three fields before sending and after
// receiving.
struct qv_protocol_header_t {
    uint32_t command;
    uint32_t length;  // bytes of the text or body that follows, without a NUL
    uint32_t status;  // reply: 0 accepted, anything else refused

    void transfer();
    static uint32_t i_transfer(uint32_t value);
};
static_assert(sizeof(qv_protocol_header_t) == 12);

}  // namespace authenticate

// Command word of a login request; replies are not checked against it.
inline constexpr uint32_t k_login_command = 1549;

// Bytes of the digest text and of the Time text, each with its terminator.
inline constexpr int k_login_digest_size = 33;
inline constexpr int k_login_time_size = 15;

// Where the login's local time comes from; tests install a fixed clock so the
// message bytes are known.
using login_clock_fn = bas::time_info_t (*)();
// Installs fn (null restores the phone's clock) and returns the previous one.
login_clock_fn login_set_clock(login_clock_fn fn);

// The local time as "%04d%02d%02d%02d%02d%02d" into out (size bytes, at least
// k_login_time_size for the whole text); returns out.
char* format_login_time(char* out, int size);

// MD5 over "pexrud", time, first and second (each only when not null), as 32
// lower-case hexadecimal characters and a NUL into out (k_login_digest_size
// bytes).
void make_login_digest(char* out, const char* first, const char* second, const char* time);

// Fills an empty document with the login message for login.
void build_login_message(CXml& document, const auth_info_t& login);

// The bytes of a login request: header in network order, then the text
// without its NUL. Sized to the message, however long the record's texts.
// Empty when the message cannot be built.
std::string build_login_request(const auth_info_t& login);

// The reply a camera's empty body stands for. The relay path keeps its own
// copy, laid out with other blanks; both read the same.
inline constexpr char k_default_login_reply[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
    " \t\t\t\t<Message>"
    " \t\t\t\t<UserName>\"xxx\"</UserName>"
    " \t\t\t\t<UserType>0</UserType>"
    " \t\t\t\t<Ver>\"1.0\"</Ver>"
    " \t\t\t\t</Message>";

inline constexpr char k_default_relay_reply[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
    " \t\t\t\t\t\t\t  <Message>"
    " \t\t\t\t\t\t\t  <UserName>\"xxx\"</UserName>"
    " \t\t\t\t\t\t\t  <UserType>0</UserType>"
    " \t\t\t\t\t\t\t  <Ver>\"1.0\"</Ver>"
    " \t\t\t\t\t\t\t  </Message>";

// The device protocol a reply body selects: the "Ver" child of the root, 1
// when its text begins with '1', otherwise 2; 1 when there is none.
int login_reply_version(const char* body);
