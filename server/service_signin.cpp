// Sign-in, sign-out, the user record, the server time and the caller's
// address.

#include "bas/callback.h"
#include "server/mem_text.h"
#include "server/service_impl.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"

namespace {

using answer_t = bas::callback<void(int, bool)>;

// Codes of the sign-in and sign-out replies: done, and signed in with a
// message for the user (in the Description).
constexpr int k_code_signed_in = 1;
// 14 counts as signed in, yet no user record is fetched for it, and the Description is kept for
// the user.
constexpr int k_code_signed_in_with_message = 14;

int transport_answer(unsigned int code) {
    // Only for the sign-in replies is a bad HTTP status reported as the sign-in status code. Every
    // other transport code passes through unchanged.
    return code == k_websvc_bad_status ? k_websvc_signin_status : static_cast<int>(code);
}

}  // namespace

void ServiceImpl::Logout(callback_m* done) {
    if (!logged_in_.load()) {
        // Without a session nothing is sent, and the caller gets the not-signed-in code with
        // false.
        answer_t(done).emit(static_cast<int>(k_websvc_not_signed_in), false);
        return;
    }
    i_call("Logout", {}, &ServiceImpl::OnLogout, done);
}

void ServiceImpl::OnLogout(unsigned int code, const char* text, callback_m* done) {
    const answer_t answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    if (!soap_walk_by_position(at)) {
        // The local session ends even when the reply cannot be read.
        logged_in_ = false;
        answer.emit(static_cast<int>(k_websvc_bad_reply), false);
        return;
    }
    const int result = soap_int(at, "Code", 0, -1);
    // This is cleared whatever the platform's Code says, so any readable reply ends the local
    // session.
    logged_in_ = false;
    if (result == k_code_signed_in) {
        answer.emit(0, true);
        return;
    }
    // Without a Description the refusal is still answered: the caller waits
    // for this answer without limit.
    if (mem_text_t description{soap_text(at, "Description")}) describe_ = description.get();
    answer.emit(result, false);
}

void ServiceImpl::Authenticate(const char* name, const char* pass, callback_m* done) {
    // Cookies are dropped before the request so that the new session does not reuse an earlier
    // one's.
    server_->clear_cookies();
    i_call("Authenticate", {{"name", name}, {"pass", pass}}, &ServiceImpl::OnAuthenticate, done);
}

void ServiceImpl::OnAuthenticate(unsigned int code, const char* text, callback_m* done) {
    const answer_t answer(done);
    if (code != 0) {
        answer.emit(transport_answer(code), false);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    if (!soap_walk_by_position(at)) {
        logged_in_ = false;
        // An unreadable reply is answered as code 0 with false, unlike AuthenticateV2, which
        // reports the bad-reply code.
        answer.emit(0, false);
        return;
    }
    // Here a result of 0 means accepted. AuthenticateV2 instead expects the Code 1.
    if (at.get_int(0) != 0) {
        logged_in_ = false;
        answer.emit(0, false);
        return;
    }
    logged_in_ = true;
    // On success the caller is answered by the user-record reply, through the same done.
    GetUserInfo(done);
}

void ServiceImpl::AuthenticateV2(const char* name, const char* pass, callback_m* done) {
    server_->clear_cookies();
    i_call("AuthenticateV2", {{"name", name}, {"pass", pass}}, &ServiceImpl::OnAuthenticateV2,
           done);
}

void ServiceImpl::OnAuthenticateV2(unsigned int code, const char* text, callback_m* done) {
    const answer_t answer(done);
    if (code != 0) {
        answer.emit(transport_answer(code), false);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    if (!soap_walk_by_position(at)) {
        logged_in_ = false;
        answer.emit(static_cast<int>(k_websvc_bad_reply), false);
        return;
    }
    const int result = soap_int(at, "Code", 0, -1);
    if (result == k_code_signed_in) {
        logged_in_ = true;
        GetUserInfo(done);
        return;
    }
    const bool accepted = result == k_code_signed_in_with_message;
    // Any Code other than 1 and 14 ends the session, and that Code is returned as the answer.
    logged_in_ = accepted;
    if (soap_has(at, "Description")) {
        const mem_text_t description(soap_text(at, "Description"));
        // A Description that is present but empty replaces the old message with an empty text.
        describe_ = description ? description.get() : "";
    }
    // Without a Description the answer still comes: the caller waits for it
    // without limit.
    answer.emit(result, accepted);
}

void ServiceImpl::GetUserInfo(callback_m* done) {
    i_call("GetUserInfo", {}, &ServiceImpl::OnGetUserInfo, done);
}

void ServiceImpl::OnGetUserInfo(unsigned int code, const char* text, callback_m* done) {
    const answer_t answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    // The result of the walk is not checked. A reply without the record leaves the fields at their
    // defaults and is still answered as true.
    soap_walk_by_name(at, "GetUserInfo");
    i_fill_user_info(at);
    answer.emit(0, true);
}

void ServiceImpl::i_fill_user_info(const CXml& at) {
    _USER_INFO& u = user_info_;
    u.ID = soap_int(at, "ID", -1, -1);
    // swap_text puts in the new text and frees the old one, so a missing element clears the field.
    u.Name = swap_text(u.Name, soap_text(at, "Name"));
    u.NickName = swap_text(u.NickName, soap_text(at, "NickName"));
    u.Tel = swap_text(u.Tel, soap_text(at, "Tel"));
    u.Mobile = swap_text(u.Mobile, soap_text(at, "Mobile"));
    u.Address = swap_text(u.Address, soap_text(at, "Address"));
    u.RegDate = swap_text(u.RegDate, soap_text(at, "RegDate"));
    u.LastLoginDate = swap_text(u.LastLoginDate, soap_text(at, "LastLoginDate"));
    u.Email = swap_text(u.Email, soap_text(at, "Email"));
    u.EmailValid = soap_int(at, "EmailValid", 0, 0) != 0;
    u.Actor = soap_int(at, "Actor", -1, -1);
    CXml roles(at);
    if (roles.first_child("Roles") && roles.first_child("string")) {
        // Replaced roles are freed; an absent second role keeps its text.
        u.Roles[0] = swap_text(u.Roles[0], roles.get_string());
        if (roles.next_sibling("string")) u.Roles[1] = swap_text(u.Roles[1], roles.get_string());
    }
    u.UseAlarmService = soap_int(at, "UseAlarmService", 0, 0) != 0;
    u.UseTransferService = soap_int(at, "UseTransferService", 0, 0);
}

void ServiceImpl::GetTime(callback_m* done) {
    i_call("GetTime", {}, &ServiceImpl::OnGetTime, done);
}

void ServiceImpl::OnGetTime(unsigned int code, const char* text, callback_m* done) {
    // The callback may be empty: the group list renews the time silently.
    const answer_t answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    // Only the result 2 is refused. With any other result the time is read from wherever the walk
    // stopped.
    if (soap_walk_by_name(at, "GetTime") == 2) {
        answer.emit(static_cast<int>(k_websvc_bad_reply), false);
        return;
    }
    {
        // server_time_ is written only under server_time_lock_ in this method.
        std::lock_guard<std::mutex> g(server_time_lock_);
        server_time_ = swap_text(server_time_, at.get_string());
    }
    answer.emit(0, true);
}

void ServiceImpl::GetMyIP(callback_m* done) {
    // The platform's flag is reported through OnBooleanResult, and the address itself is not
    // stored here.
    i_call("GetMyIP", {}, &ServiceImpl::OnBooleanResult, done);
}
