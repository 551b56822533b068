// Account requests without a session: each makes a web-service object of
// its own for the platform's address, runs one request and releases it.

#include <array>

#include "sdk/sdk_account.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_platform.h"
#include "sdk/sdk_waiter.h"
#include "server/websvc_ref.h"

namespace {

// The platform's answers 0 to 9, and -99 (which every request turns into
// the same code); anything else is SDK_ERR_WEB_FAILED.
constexpr int k_answers = 10;
// An answer of -99 skips the table and becomes k_code_answer_failed for every request.
constexpr int k_answer_failed = -99;
constexpr int k_code_answer_failed = 0x700027;
constexpr int F = SDK_ERR_WEB_FAILED;

using answer_row_t = std::array<int, k_answers>;

enum class account_op_t {
    user_exists,
    register_by_email,
    mobile_captcha,
    reset_by_email,
    reset_by_mobile,
    register_by_mobile,
};

// Code of each answer 0..9, per request. For the user check answers 0 and 1
// both succeed (the name is free or taken).
constexpr answer_row_t k_user_exists = {0, 0, F, F, F, F, F, F, F, F};
// In this and the next three rows answer 1 gives SDK_OK (0) and answer 0 gives F; mobile_captcha
// also accepts answer 6.
constexpr answer_row_t k_register_by_email = {F, 0, 0x700014, 0x70001A, F, F, F, F, F, F};
constexpr answer_row_t k_mobile_captcha = {F,        0, 0x70001B, 0x70001C, 0x700016,
                                           0x700014, 0, F,        F,        F};
constexpr answer_row_t k_reset_by_email = {F,        0,        0x700015, 0x700020, 0x700021,
                                           0x700022, 0x700023, F,        0x700024, F};
constexpr answer_row_t k_reset_by_mobile = {F,        0,        0x700015, 0x70001C, 0x700026,
                                            0x700017, 0x700018, 0x700023, 0x700025, F};
// Unlike the others, this row passes answers 0, 1, 5 and 6 through as the same numbers, and it is
// consulted only after the request's first value was 0.
constexpr answer_row_t k_register_by_mobile = {0, 1, 0x70001E, 0x70001D, 0x70001F,
                                               5, 6, 0x700017, 0x700018, 0x700019};

// Any operation not named in a case, register_by_mobile included, falls through to the last row.
const answer_row_t& row_of(account_op_t op) {
    switch (op) {
        case account_op_t::user_exists:
            return k_user_exists;
        case account_op_t::register_by_email:
            return k_register_by_email;
        case account_op_t::mobile_captcha:
            return k_mobile_captcha;
        case account_op_t::reset_by_email:
            return k_reset_by_email;
        case account_op_t::reset_by_mobile:
            return k_reset_by_mobile;
        case account_op_t::register_by_mobile:
            break;
    }
    return k_register_by_mobile;
}

// Reset_by_email with answer 2 gives 0x700015; answer 12 or -1 gives F; answer -99 gives 0x700027
// whatever the operation.
int translate(account_op_t op, int answer) {
    if (answer == k_answer_failed) return k_code_answer_failed;
    if (answer < 0 || answer >= k_answers) return F;
    return row_of(op)[static_cast<std::size_t>(answer)];
}

// Runs start on a temporary web-service object for host:port and returns
// the waiter's values; ok false when no object could be made.
template <class... A, class Start>
bool run_once(const char* host, uint16_t port, Start start, std::tuple<A...>& out) {
    // The instance is created only when object_vtbl answers something; otherwise ws stays empty
    // and the test below returns false without sending anything.
    websvc_r ws;
    if (websvc_r::object_vtbl()) ws.x_new_instance();
    if (!ws) return false;
    ws.set_addr(host, port);
    // start gets the object and the callback wait_values hands it; out takes the values
    // wait_values returns, and the object is released only after that.
    out = sdk::wait_values<A...>([&](auto done) { start(ws, done); });
    ws.release();
    return true;
}

template <class Start>
int run_code_op(account_op_t op, const char* host, uint16_t port, Start start,
                int* answer = nullptr) {
    std::tuple<int> out{};
    // No object: SDK_ERR_CREATE, with *answer left untouched.
    if (!run_once(host, port, start, out)) return SDK_ERR_CREATE;
    // The raw answer goes out before translation, so a caller can tell apart answers that share
    // one code.
    if (answer) *answer = std::get<0>(out);
    return translate(op, std::get<0>(out));
}

// True only when no pointer in the list is null; an empty list passes.
bool texts(std::initializer_list<const char*> list) {
    for (const char* t : list)
        if (!t) return false;
    return true;
}

}  // namespace

int sdk_account_user_exists(const char* host, uint16_t port, const char* user, bool* exists) {
    // A port of 0 is refused here, unlike in register_by_mobile.
    if (!texts({host, user}) || !exists || port == 0) return SDK_ERR_PARAM;
    // Stays -1 if no object was made; *exists is written only when the answer was 0 or 1, the two
    // that translate to SDK_OK.
    int answer = -1;
    const int code = run_code_op(
        account_op_t::user_exists, host, port,
        [&](const websvc_r& ws, callback_m* done) { ws.user_exist(user, done); }, &answer);
    if (code == SDK_OK) *exists = answer == 1;
    return code;
}

int sdk_account_register_by_email(const char* host, uint16_t port, const char* user,
                                  const char* password, const char* email) {
    if (!texts({host, user, password, email}) || port == 0) return SDK_ERR_PARAM;
    return run_code_op(account_op_t::register_by_email, host, port,
                       [&](const websvc_r& ws, callback_m* done) {
                           ws.register_user_with_email(user, password, email, done);
                       });
}

int sdk_account_request_mobile_captcha(const char* host, uint16_t port, const char* user,
                                       const char* mobile) {
    if (!texts({host, user, mobile}) || port == 0) return SDK_ERR_PARAM;
    return run_code_op(account_op_t::mobile_captcha, host, port,
                       [&](const websvc_r& ws, callback_m* done) {
                           ws.request_mobile_captcha(user, mobile, done);
                       });
}

int sdk_account_reset_password_by_email(const char* host, uint16_t port, const char* user,
                                        const char* email) {
    if (!texts({host, user, email}) || port == 0) return SDK_ERR_PARAM;
    return run_code_op(account_op_t::reset_by_email, host, port,
                       [&](const websvc_r& ws, callback_m* done) {
                           ws.reset_password_by_email(user, email, done);
                       });
}

int sdk_account_reset_password_by_mobile(const char* host, uint16_t port, const char* user,
                                         const char* new_password, const char* mobile,
                                         const char* captcha) {
    if (!texts({host, user, new_password, mobile, captcha}) || port == 0) return SDK_ERR_PARAM;
    return run_code_op(account_op_t::reset_by_mobile, host, port,
                       [&](const websvc_r& ws, callback_m* done) {
                           ws.reset_password_by_mobile(user, new_password, mobile, captcha, done);
                       });
}

int sdk_account_register_by_mobile(const char* host, uint16_t port, const char* mobile,
                                   const char* nickname, const char* password,
                                   const char* captcha) {
    // Port 0 is sent as it is: the application's registration relies on it.
    if (!texts({host, mobile, nickname, password, captcha})) return SDK_ERR_PARAM;
    // This request delivers two values: a status first, then an answer translated through the
    // register_by_mobile row.
    std::tuple<int, int> out{};
    const bool made = run_once(
        host, port,
        [&](const websvc_r& ws, callback_m* done) {
            ws.register_user_by_mobile(mobile, nickname, password, captcha, done);
        },
        out);
    if (!made) return SDK_ERR_CREATE;
    // A non-zero status is SDK_ERR_WEB_FAILED whatever the second value.
    if (std::get<0>(out) != 0) return SDK_ERR_WEB_FAILED;
    return translate(account_op_t::register_by_mobile, std::get<1>(out));
}
