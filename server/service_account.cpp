// Account and registration: registration in its forms, name checks, captcha
// and authorisation codes, password change and resets, privacy, user name
// and feedback.

#include "bas/callback.h"
#include "server/mem_text.h"
#include "server/service_impl.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"

namespace {

using code_answer = bas::callback<void(int)>;
using int_answer = bas::callback<void(int, int)>;

}  // namespace

// Hands i_call the operation name, its named fields and the member that reads the reply. That
// member later gets the transport's code, the reply text and done, and answers through done. The
// entry points below differ only in these three arguments.
void ServiceImpl::RegisterUser(const char* name, const char* pass, callback_m* done) {
    i_call("RegisterUser", {{"name", name}, {"pass", pass}}, &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::RegisterAndBindUser(const char* name, const char* pass, const char* sn,
                                      const char* bind_pass, callback_m* done) {
    i_call("RegisterAndBindUser",
           {{"name", name}, {"pass", pass}, {"sn", sn}, {"bindpass", bind_pass}},
           &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::ModifyPassword(const char* old_pass, const char* new_pass, callback_m* done) {
    i_call("ModifyPassword", {{"oldPass", old_pass}, {"newPass", new_pass}},
           &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::UserExists(const char* name, callback_m* done) {
    i_call("UserExists", {{"userName", name}}, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::RegisterUserWithMobile(const char* name, const char* pass, const char* mobile,
                                         const char* captcha, callback_m* done) {
    i_call("RegisterUserWithMobile",
           {{"name", name}, {"pass", pass}, {"mobile", mobile}, {"captcha", captcha}},
           &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::RegisterUserWithEmail(const char* name, const char* pass, const char* email,
                                        callback_m* done) {
    i_call("RegisterUserWithEmail", {{"name", name}, {"pass", pass}, {"email", email}},
           &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::RequestMobileCaptcha(const char* name, const char* mobile, callback_m* done) {
    i_call("RequestMobileCaptcha", {{"name", name}, {"mobile", mobile}}, &ServiceImpl::OnCodeResult,
           done);
}

void ServiceImpl::RequestMobileAuthCode(const char* name, const char* mobile, callback_m* done) {
    i_call("RequestMobileAuthCode", {{"name", name}, {"mobile", mobile}},
           &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::ResetPasswordByEMail(const char* name, const char* email, callback_m* done) {
    i_call("ResetPasswordByEMail", {{"name", name}, {"email", email}}, &ServiceImpl::OnCodeResult,
           done);
}

void ServiceImpl::ResetPasswordByMobile(const char* name, const char* new_pass, const char* mobile,
                                        const char* captcha, callback_m* done) {
    i_call("ResetPasswordByMobile",
           {{"name", name}, {"newpass", new_pass}, {"mobile", mobile}, {"captcha", captcha}},
           &ServiceImpl::OnCodeResult, done);
}

// status is a number field among text ones, and the field list takes both kinds.
void ServiceImpl::SetPrivacy(const char* sns, int status, callback_m* done) {
    i_call("SetPrivacy", {{"sns", sns}, {"privacyStatus", status}}, &ServiceImpl::OnBooleanResult,
           done);
}

void ServiceImpl::GetPrivacy(const char* sn, callback_m* done) {
    i_call("GetPrivacy", {{"sn", sn}}, &ServiceImpl::OnGetPrivacy, done);
}

void ServiceImpl::UpdateUserName(const char* name, const char* captcha, callback_m* done) {
    i_call("UpdateUserName", {{"userName", name}, {"captCha", captcha}},
           &ServiceImpl::OnUpdateUserName, done);
}

void ServiceImpl::RegisterUserByMobile(const char* mobile, const char* nick_name, const char* pass,
                                       const char* captcha, callback_m* done) {
    i_call("RegisterUserByMobile",
           {{"mobile", mobile}, {"nickname", nick_name}, {"pass", pass}, {"captcha", captcha}},
           &ServiceImpl::OnRegisterUserByMobile, done);
}

void ServiceImpl::NickNameExists(const char* nick_name, callback_m* done) {
    i_call("NickNameExists", {{"nickName", nick_name}}, &ServiceImpl::OnNickNameExists, done);
}

void ServiceImpl::Feedback(const char* content, const char* phone, const char* qq,
                           callback_m* done) {
    i_call("Feedback", {{"content", content}, {"phone", phone}, {"qq", qq}},
           &ServiceImpl::OnCodeResult, done);
}

// A transport failure is passed on unchanged. Otherwise the reply is read by position into a code
// and an optional description. The description is stored in describe_ whenever the reply carries
// one, even when the code is 0. A reply that cannot be read that way answers k_websvc_bad_reply
// instead of a platform code.
void ServiceImpl::OnCodeResult(unsigned int code, const char* text, callback_m* done) {
    const code_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code));
        return;
    }
    soap_code_t reply;
    if (!soap_code_by_position(xml_, text, reply)) {
        answer.emit(static_cast<int>(k_websvc_bad_reply));
        return;
    }
    if (reply.has_description) describe_ = reply.description;
    answer.emit(reply.code);
}

// Returns the failure first and the Code second. When i_result_of reports a failure, that failure
// comes back with k_code_reply_failed as the value, and the Code is never read. Unlike
// OnCodeResult, a description is stored in describe_ only for a nonzero Code, so a success leaves
// the previous description in place.
ServiceImpl::code_answer_t ServiceImpl::i_code_by_name(const char* op, unsigned int code,
                                                       const char* text) {
    CXml at;
    if (const int failed = i_result_of(op, code, text, at)) return {failed, k_code_reply_failed};
    const int value = soap_int(at, "Code", 0, k_code_reply_failed);
    if (value != 0) {
        const mem_text_t description(soap_text(at, "Description"));
        if (description) describe_ = description.get();
    }
    return {0, value};
}

// The caller gets both numbers: the transport or parse failure first, then the platform's Code.
void ServiceImpl::OnUpdateUserName(unsigned int code, const char* text, callback_m* done) {
    const code_answer_t a = i_code_by_name("UpdateUserName", code, text);
    int_answer(done).emit(a.code, a.value);
}

void ServiceImpl::OnRegisterUserByMobile(unsigned int code, const char* text, callback_m* done) {
    const code_answer_t a = i_code_by_name("RegisterUserByMobile", code, text);
    int_answer(done).emit(a.code, a.value);
}

// For example, a readable reply whose Code is 1 answers (0, true). A reply whose Code is 0 answers
// (0, false). A failed read answers its failure code with false.
void ServiceImpl::OnNickNameExists(unsigned int code, const char* text, callback_m* done) {
    const code_answer_t a = i_code_by_name("NickNameExists", code, text);
    // Any failure, and a Code of 0, mean the name is free.
    bas::callback<void(int, bool)>(done).emit(a.code, a.code == 0 && a.value != 0);
}

// Decodes into the shared xml_ decoder and walks to the result by position. A reply without that
// position answers 0 for both the code and the status rather than a failure code. Otherwise the
// status is the leading integer of the result text.
void ServiceImpl::OnGetPrivacy(unsigned int code, const char* text, callback_m* done) {
    const int_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), 0);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    if (!soap_walk_by_position(at)) {
        answer.emit(0, 0);
        return;
    }
    // The mem_text_t frees the text from get_string when it leaves scope, after soap_leading_int
    // has read it.
    const mem_text_t value(at.get_string());
    answer.emit(0, soap_leading_int(value.get()));
}
