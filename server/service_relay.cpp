// Relay and NAT-traversal services with each camera's relay setting, the
// push token, value-added-service records, the captcha operations, contact
// details, the session's remaining time and the server version.

#include <cstdint>
#include <cstring>

#include "bas/callback.h"
#include "bas/mem.h"
#include "server/mem_text.h"
#include "server/service_impl.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"

namespace {

using bool_answer = bas::callback<void(int, bool)>;
using int_answer = bas::callback<void(int, int)>;

// Answer of a token request that did not reach the token service.
constexpr int k_token_not_saved = 1;
// Device id that asks for the relay settings of every camera.
constexpr int k_all_devices = -1;

// The relay lists are read from the result element; a reply that has its
// body and response but no result is refused, one without body or response
// is read from where the walk stopped.
bool relay_list_walk(CXml& at, const char* op) {
    // Only the value 2 is refused. Any other result of the walk lets the caller read the entries
    // from wherever at has stopped.
    return soap_walk_by_name(at, op) != 2;
}

QVTransferServiceInfoEx* read_service(const CXml& entry) {
    // Zero-filled, so a field whose element is missing stays null or 0. The caller owns the
    // record: it either keeps it in the list or frees it with FreeTransferInfo.
    auto* r = mem_typed_zalloc<QVTransferServiceInfoEx>(1);
    r->ServiceName = soap_text(entry, "ServiceName");
    r->NATServerIP1 = soap_text(entry, "NATServerIP1");
    r->NATServerPort1 = soap_int(entry, "NATServerPort1", 0, -1);
    r->NATServerIP2 = soap_text(entry, "NATServerIP2");
    r->NATServerPort2 = soap_int(entry, "NATServerPort2", 0, -1);
    r->RelayServerIP = soap_text(entry, "RelayServerIP");
    r->RelayServerPort = soap_int(entry, "RelayServerPort", 0, -1);
    r->ServiceTimeStart = soap_text(entry, "ServiceTimeStart");
    r->ServiceTimeEnd = soap_text(entry, "ServiceTimeEnd");
    r->TransferServiceID = soap_text(entry, "TransferServiceID");
    r->ServerSN = soap_text(entry, "ServerSN");
    return r;
}

_QVDeviceTransferConfig* read_config(const CXml& entry) {
    // Built the same way as read_service. A record whose ServiceID stays null is dropped by the
    // caller.
    auto* r = mem_typed_zalloc<_QVDeviceTransferConfig>(1);
    r->DeviceID = soap_int(entry, "DeviceID", 0, -1);
    r->DeviceSN = soap_text(entry, "DeviceSN");
    r->UseTransferService = soap_int(entry, "UseTransferService", 0, -1);
    r->ServiceID = soap_text(entry, "ServiceID");
    return r;
}

}  // namespace

// The first argument is not sent. The elements go out in the order of this list, so Flow comes
// before TimeLong even though the parameters are ordered the other way.
void ServiceImpl::SetVASDetailRecord(const char*, const char* sn, int start, int end, int time_long,
                                     int flow, const char* login_way, const char* ip,
                                     const char* destination, callback_m* done) {
    i_call("SetVASDetailRecord",
           {{"DeviceSN", sn},
            {"StartTime", start},
            {"EndTime", end},
            {"Flow", flow},
            {"TimeLong", time_long},
            {"Ip", ip},
            {"LoginWay", login_way},
            {"Destination", destination}},
           &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::GetVASDetailRecord(const char* sn, const char* ip, const char* login_way,
                                     int start, int end, int page, callback_m* done) {
    // The page parameter is sent as nextPageNum. The answer is only the flag read by
    // OnBooleanResult.
    i_call("GetVASDetailRecord",
           {{"DeviceSN", sn},
            {"StartTime", start},
            {"EndTime", end},
            {"Ip", ip},
            {"LoginWay", login_way},
            {"nextPageNum", page}},
           &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::GetVASUserinfo(callback_m* done) {
    i_call("GetVASUserinfo", {}, &ServiceImpl::OnGetVASUserinfo, done);
}

void ServiceImpl::OnGetVASUserinfo(unsigned int code, const char* text, callback_m* done) {
    // The record is zeroed on every reply, failed ones included, before the code is checked.
    std::memset(&vas_user_info_, 0, sizeof vas_user_info_);
    const bool_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    // Nothing of the record is kept: no caller reads it.
    soap_decode(xml_, text);
    // A good reply is still answered with false, so a caller can tell success only from code 0.
    answer.emit(0, false);
}

void ServiceImpl::GetTransferServiceInfoEx(callback_m* done) {
    i_call("GetTransferServiceInfoEx", {}, &ServiceImpl::OnGetTransferServiceInfoEx, done);
}

void ServiceImpl::OnGetTransferServiceInfoEx(unsigned int code, const char* text,
                                             callback_m* done) {
    // The old list is emptied before the code is checked, so a failed or refused reply leaves no
    // relay services.
    ClearTransferInfoList();
    if (code != 0) {
        bool_answer(done).emit(static_cast<int>(code), false);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    if (!relay_list_walk(at, "GetTransferServiceInfoEx")) {
        bool_answer(done).emit(static_cast<int>(k_websvc_bad_reply), false);
        return;
    }
    // Every TransferServiceInfoEx child is read. An entry without a TransferServiceID is freed at
    // once, because ApplyTransferConfigs finds services only by that id.
    soap_each_child(at, "TransferServiceInfoEx", INT32_MAX, [&](const CXml& entry) {
        QVTransferServiceInfoEx* r = read_service(entry);
        if (r->TransferServiceID)
            transfer_info_list_.push_back(r);
        else
            FreeTransferInfo(r);
    });
    // The caller is answered by the relay settings, once they are written
    // into the tree.
    GetDeviceTransferConfig(k_all_devices, done);
}

void ServiceImpl::GetDeviceTransferConfig(int device, callback_m* done) {
    // A device of -1 asks for the settings of every camera in one reply.
    i_call("GetDeviceTransferConfig", {{"deviceID", device}},
           &ServiceImpl::OnGetDeviceTransferConfig, done);
}

void ServiceImpl::OnGetDeviceTransferConfig(unsigned int code, const char* text, callback_m* done) {
    // Each reply replaces the settings: kept from call to call they would be
    // applied again, older first, and grow without end.
    ClearTransferConfigList();
    const bool_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    if (!relay_list_walk(at, "GetDeviceTransferConfig")) {
        answer.emit(static_cast<int>(k_websvc_bad_reply), false);
        return;
    }
    soap_each_child(at, "DeviceTransferConfig", INT32_MAX, [&](const CXml& entry) {
        _QVDeviceTransferConfig* r = read_config(entry);
        // A setting without a ServiceID is freed, so its UseTransferService is not written into
        // its device either.
        if (r->ServiceID)
            transfer_config_list_.push_back(r);
        else
            FreeTransferConfig(r);
    });
    // ApplyTransferConfigs returns false when a setting names a device that is neither grouped nor
    // found in the tree. The caller then gets code 0 with false.
    answer.emit(0, ApplyTransferConfigs());
}

void ServiceImpl::AuthenticateWithCaptcha(const char* name, const char* pass, const char* captcha,
                                          callback_m* done) {
    // Only reports the platform's answer: it neither signs in nor drops the
    // session's cookies.
    i_call("AuthenticateWithCaptcha", {{"name", name}, {"pass", pass}, {"captcha", captcha}},
           &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::Request2StepCaptcha(const char* name, int type, callback_m* done) {
    i_call("Request2StepCaptcha", {{"name", name}, {"type", type}}, &ServiceImpl::OnBooleanResult,
           done);
}

// The first two arguments are not sent; the contact details go out for the device id only.
void ServiceImpl::UpdateDeviceConfigForLinkManInfo(const char*, const char*, int device,
                                                   const char* name, const char* mobile,
                                                   const char* address, callback_m* done) {
    i_call("UpdateDeviceConfigForLinkManInfo",
           {{"deviceID", device},
            {"linkmanName", name},
            {"linkmanMobile", mobile},
            {"linkmanAddress", address}},
           &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::SaveDeviceToken(const char* host, uint16_t port, const char* user,
                                  int device_type, const char* token, int forall, int status,
                                  const char* timestamp, const char* start, const char* end,
                                  const char* sn, const char* key, const char* sound,
                                  callback_m* done) {
    // The transport ignores a host it cannot use, and would then send the
    // token to the token server of an earlier request.
    if (!host || !*host || std::strpbrk(host, "\r\n")) {
        // Nothing is sent and the token address stays as it was. The caller gets the I/O-failure
        // code with k_token_not_saved.
        int_answer(done).emit(static_cast<int>(k_websvc_io_failed), k_token_not_saved);
        return;
    }
    // The address is set before the request so that the token-type message goes to this host and
    // port.
    server_->set_token_addr(host, port);
    i_call("SaveDeviceToken",
           {{"username", user},
            {"deviceType", device_type},
            {"deviceToken", token},
            {"forall", forall},
            {"status", status},
            {"timestamp", timestamp},
            {"starttime", start},
            {"endtime", end},
            {"sn", sn},
            {"key", key},
            {"sound", sound}},
           &ServiceImpl::OnSaveDeviceToken, done, MSG_TYPE_TOKEN);
}

void ServiceImpl::OnSaveDeviceToken(unsigned int code, const char* text, callback_m* done) {
    const int_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), k_token_not_saved);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    // The result of the walk is not checked. The integer is read from wherever the walk stopped,
    // with -1 passed as the fallback.
    soap_walk_by_name(at, "SaveDeviceToken");
    answer.emit(0, at.get_int(-1));
}

void ServiceImpl::GetSessionLeftTime(callback_m* done) {
    i_call("GetSessionLeftTime", {}, &ServiceImpl::OnGetSessionLeftTime, done);
}

void ServiceImpl::OnGetSessionLeftTime(unsigned int code, const char* text, callback_m* done) {
    const int_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), 0);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    // The number is read only when the walk returns 3. Any other reply answers code 0 with 0
    // seconds, which looks the same as a session with no time left.
    answer.emit(0, soap_walk_by_name(at, "GetSessionLeftTime") == 3 ? at.get_int(0) : 0);
}

void ServiceImpl::Version(callback_m* done) {
    i_call("Version", {}, &ServiceImpl::OnVersion, done);
}

void ServiceImpl::OnVersion(unsigned int code, const char* text, callback_m* done) {
    const bool_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    // On any other walk result the version stored earlier stays. The answer is true either way.
    if (soap_walk_by_name(at, "Version") == 3)
        server_version_ = swap_text(server_version_, at.get_string());
    answer.emit(0, true);
}
