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

void ServiceImpl::RegisterUser(const char* name, const char* pass, callback_m* done) {
    CXml doc;
    BuildEnvelope("RegisterUser", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "name", name);
    soap_arg(doc, "pass", pass);
    i_send("RegisterUser", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::RegisterAndBindUser(const char* name, const char* pass, const char* sn,
                                      const char* bind_pass, callback_m* done) {
    CXml doc;
    BuildEnvelope("RegisterAndBindUser", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "name", name);
    soap_arg(doc, "pass", pass);
    soap_arg(doc, "sn", sn);
    soap_arg(doc, "bindpass", bind_pass);
    i_send("RegisterAndBindUser", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::ModifyPassword(const char* old_pass, const char* new_pass, callback_m* done) {
    CXml doc;
    BuildEnvelope("ModifyPassword", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "oldPass", old_pass);
    soap_arg(doc, "newPass", new_pass);
    i_send("ModifyPassword", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::UserExists(const char* name, callback_m* done) {
    CXml doc;
    BuildEnvelope("UserExists", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "userName", name);
    i_send("UserExists", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::RegisterUserWithMobile(const char* name, const char* pass, const char* mobile,
                                         const char* captcha, callback_m* done) {
    CXml doc;
    BuildEnvelope("RegisterUserWithMobile", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "name", name);
    soap_arg(doc, "pass", pass);
    soap_arg(doc, "mobile", mobile);
    soap_arg(doc, "captcha", captcha);
    i_send("RegisterUserWithMobile", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::RegisterUserWithEmail(const char* name, const char* pass, const char* email,
                                        callback_m* done) {
    CXml doc;
    BuildEnvelope("RegisterUserWithEmail", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "name", name);
    soap_arg(doc, "pass", pass);
    soap_arg(doc, "email", email);
    i_send("RegisterUserWithEmail", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::RequestMobileCaptcha(const char* name, const char* mobile, callback_m* done) {
    CXml doc;
    BuildEnvelope("RequestMobileCaptcha", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "name", name);
    soap_arg(doc, "mobile", mobile);
    i_send("RequestMobileCaptcha", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::RequestMobileAuthCode(const char* name, const char* mobile, callback_m* done) {
    CXml doc;
    BuildEnvelope("RequestMobileAuthCode", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "name", name);
    soap_arg(doc, "mobile", mobile);
    i_send("RequestMobileAuthCode", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::ResetPasswordByEMail(const char* name, const char* email, callback_m* done) {
    CXml doc;
    BuildEnvelope("ResetPasswordByEMail", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "name", name);
    soap_arg(doc, "email", email);
    i_send("ResetPasswordByEMail", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::ResetPasswordByMobile(const char* name, const char* new_pass, const char* mobile,
                                        const char* captcha, callback_m* done) {
    CXml doc;
    BuildEnvelope("ResetPasswordByMobile", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "name", name);
    soap_arg(doc, "newpass", new_pass);
    soap_arg(doc, "mobile", mobile);
    soap_arg(doc, "captcha", captcha);
    i_send("ResetPasswordByMobile", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::SetPrivacy(const char* sns, int status, callback_m* done) {
    CXml doc;
    BuildEnvelope("SetPrivacy", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "sns", sns);
    soap_arg_int(doc, "privacyStatus", status);
    i_send("SetPrivacy", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::GetPrivacy(const char* sn, callback_m* done) {
    CXml doc;
    BuildEnvelope("GetPrivacy", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "sn", sn);
    i_send("GetPrivacy", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnGetPrivacy, done);
}

void ServiceImpl::UpdateUserName(const char* name, const char* captcha, callback_m* done) {
    CXml doc;
    BuildEnvelope("UpdateUserName", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "userName", name);
    soap_arg(doc, "captCha", captcha);
    i_send("UpdateUserName", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnUpdateUserName, done);
}

void ServiceImpl::RegisterUserByMobile(const char* mobile, const char* nick_name, const char* pass,
                                       const char* captcha, callback_m* done) {
    CXml doc;
    BuildEnvelope("RegisterUserByMobile", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "mobile", mobile);
    soap_arg(doc, "nickname", nick_name);
    soap_arg(doc, "pass", pass);
    soap_arg(doc, "captcha", captcha);
    i_send("RegisterUserByMobile", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnRegisterUserByMobile,
           done);
}

void ServiceImpl::NickNameExists(const char* nick_name, callback_m* done) {
    CXml doc;
    BuildEnvelope("NickNameExists", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "nickName", nick_name);
    i_send("NickNameExists", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnNickNameExists, done);
}

void ServiceImpl::Feedback(const char* content, const char* phone, const char* qq,
                           callback_m* done) {
    CXml doc;
    BuildEnvelope("Feedback", doc, MSG_TYPE_CLIENT);
    soap_arg(doc, "content", content);
    soap_arg(doc, "phone", phone);
    soap_arg(doc, "qq", qq);
    i_send("Feedback", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnCodeResult, done);
}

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

ServiceImpl::code_answer_t ServiceImpl::i_code_by_name(const char* op, unsigned int code,
                                                       const char* text) {
    if (code != 0) return {static_cast<int>(code), k_code_reply_failed};
    xml_.decode(text);
    CXml at(xml_);
    if (soap_walk_by_name(at, op) != 3)
        return {static_cast<int>(k_websvc_bad_reply), k_code_reply_failed};
    const int value = soap_int(at, "Code", 0, k_code_reply_failed);
    if (value != 0) {
        const mem_text_t description(soap_text(at, "Description"));
        if (description) describe_ = description.get();
    }
    return {0, value};
}

void ServiceImpl::OnUpdateUserName(unsigned int code, const char* text, callback_m* done) {
    const code_answer_t a = i_code_by_name("UpdateUserName", code, text);
    int_answer(done).emit(a.code, a.value);
}

void ServiceImpl::OnRegisterUserByMobile(unsigned int code, const char* text, callback_m* done) {
    const code_answer_t a = i_code_by_name("RegisterUserByMobile", code, text);
    int_answer(done).emit(a.code, a.value);
}

void ServiceImpl::OnNickNameExists(unsigned int code, const char* text, callback_m* done) {
    const code_answer_t a = i_code_by_name("NickNameExists", code, text);
    // Any failure, and a Code of 0, mean the name is free.
    bas::callback<void(int, bool)>(done).emit(a.code, a.code == 0 && a.value != 0);
}

void ServiceImpl::OnGetPrivacy(unsigned int code, const char* text, callback_m* done) {
    const int_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), 0);
        return;
    }
    xml_.decode(text);
    CXml at(xml_);
    if (!soap_walk_by_position(at)) {
        answer.emit(0, 0);
        return;
    }
    const mem_text_t value(at.get_string());
    answer.emit(0, soap_leading_int(value.get()));
}
