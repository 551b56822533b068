// Administration on the management endpoint: the administrator's sign-in,
// user accounts, bindings and a camera's platform record. Each reply is
// decoded into a document of its own, not the shared decoder. The
// administrator's credentials go into the request and nowhere else.

#include <string_view>

#include "bas/callback.h"
#include "server/mem_text.h"
#include "server/service_impl.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"

namespace {

using int_answer = bas::callback<void(int, int)>;

// What a user or binding reply without a readable result answers; the
// platform itself may answer the same number.
constexpr int k_admin_no_result = -1;

void fill_device_record(const CXml& at, _QVNetAlarmDeviceInfo& r) {
    // Fields are looked up independently: a missing one leaves only itself
    // zero.
    r.ID = soap_int(at, "ID", 0, -1);
    soap_fixed_text(at, "SN", r.SN);
    soap_fixed_text(at, "Name", r.Name);
    soap_fixed_text(at, "URI", r.URI);
    soap_fixed_text(at, "EthernetURI", r.EthernetURI);
    soap_fixed_text(at, "LastUpdate", r.LastUpdate);
    r.MediaType = soap_int(at, "MediaType", 0, -1);
    soap_fixed_text(at, "Channel", r.Channel);
    soap_fixed_text(at, "Model", r.Model);
    soap_fixed_text(at, "Hardware", r.Hardware);
    soap_fixed_text(at, "Software", r.Software);
    r.UseTransferService = soap_int(at, "UseTransferService", 0, -1);
    r.ServerStatus = soap_int(at, "ServerStatus", 0, -1);
    r.NATServerPort1 = soap_int(at, "NATServerPort1", 0, -1);
    r.NATServerPort2 = soap_int(at, "NATServerPort2", 0, -1);
    r.RelayServerPort = soap_int(at, "RelayServerPort", 0, -1);
    soap_fixed_text(at, "RelayServerIP", r.RelayServerIP);
    soap_fixed_text(at, "ServerSN", r.ServerSN);
    soap_fixed_text(at, "ServerPWD", r.ServerPWD);
    soap_fixed_text(at, "NATServerIP1", r.NATServerIP1);
    soap_fixed_text(at, "NATServerIP2", r.NATServerIP2);
}

}  // namespace

void ServiceImpl::AuthenticateByAdmin(const char* name, const char* pass, callback_m* done) {
    i_call("Authenticate", {{"adminUserName", name}, {"password", pass}},
           &ServiceImpl::OnAuthenticateByAdmin, done, MSG_TYPE_MANAGE);
}

void ServiceImpl::OnAuthenticateByAdmin(unsigned int code, const char* text, callback_m* done) {
    const bas::callback<void(int, bool)> answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    CXml reply;
    const mem_text_t result(soap_result_text(reply, text, "Authenticate"));
    if (!result) {
        logged_in_ = false;
        answer.emit(static_cast<int>(k_websvc_bad_reply), false);
        return;
    }
    // Only the exact text signs in.
    if (std::string_view(result.get()) != "true") {
        logged_in_ = false;
        answer.emit(static_cast<int>(k_websvc_admin_refused), false);
        return;
    }
    logged_in_ = true;
    answer.emit(0, true);
}

void ServiceImpl::OnAdminResult(const char* op, unsigned int code, const char* text,
                                callback_m* done) {
    const int_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), 0);
        return;
    }
    // The result stands inside the body and the response, as in every
    // other reply; looked up under the root it would never be found.
    CXml at;
    soap_decode(at, text);
    if (soap_walk_by_name(at, op) != 3) {
        answer.emit(0, k_admin_no_result);
        return;
    }
    answer.emit(0, at.get_int(k_admin_no_result));
}

void ServiceImpl::i_call_admin_result(const char* op, soap_fields_t args, callback_m* done) {
    // op is a literal: the binding keeps the pointer.
    i_call_bound(op, args,
                 i_bind_fn([op](ServiceImpl* s, unsigned int code, const char* text,
                                callback_m* d) { s->OnAdminResult(op, code, text, d); },
                           done),
                 MSG_TYPE_MANAGE);
}

void ServiceImpl::RegisterUserByAdmin(const char* name, const char* pass, callback_m* done) {
    i_call_admin_result("RegisterUser", {{"userName", name}, {"passWord", pass}}, done);
}

void ServiceImpl::DeleteUserByAdmin(const char* name, callback_m* done) {
    i_call_admin_result("DeleteUser", {{"userName", name}}, done);
}

void ServiceImpl::ResetUserPassWordByAdmin(const char* name, callback_m* done) {
    i_call_admin_result("ResetUserPassWord", {{"userName", name}}, done);
}

void ServiceImpl::BindDeviceToUserByAdmin(const char* name, const char* sn, const char* pass,
                                          callback_m* done) {
    i_call_admin_result("BindDevice", {{"userName", name}, {"sn", sn}, {"devicePassword", pass}},
                        done);
}

void ServiceImpl::UnbindDeviceFromUserByAdmin(const char* name, const char* sn, callback_m* done) {
    // Read from "UnbindDeviceResult", like the other four.
    i_call_admin_result("UnbindDevice", {{"userName", name}, {"sn", sn}}, done);
}

void ServiceImpl::GetDeviceInfoBySN(const char* sn, callback_m* done) {
    i_call("GetDeviceInfoBySN", {{"sn", sn}}, &ServiceImpl::OnGetDeviceInfoBySN, done,
           MSG_TYPE_MANAGE);
}

void ServiceImpl::OnGetDeviceInfoBySN(unsigned int code, const char* text, callback_m* done) {
    const bas::callback<void(int, _QVNetAlarmDeviceInfo)> answer(done);
    _QVNetAlarmDeviceInfo record{};
    if (code != 0) {
        answer.emit(static_cast<int>(code), record);
        return;
    }
    CXml at;
    soap_decode(at, text);
    if (soap_walk_by_name(at, "GetDeviceInfoBySN") == 3) fill_device_record(at, record);
    answer.emit(0, record);
}
