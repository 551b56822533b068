/*
 * Sets up and tears down the web-service object and holds the plumbing every operation shares. A
 * request goes through i_call, which builds the envelope, and i_send_bound, which encodes and
 * queues it. The reply from i_bind carries the handler, this object and the caller's callback back
 * to a handler such as OnBooleanResult. Handlers read replies through i_result_of into the shared
 * xml_ document, so each decoded reply replaces the last. The rest frees the cached records and
 * hands out the caches, the user records and the server texts.
 */
#include "server/service_impl.h"

#include <cstring>
#include <type_traits>

#include "bas/auto_wrapper.h"
#include "bas/retained.h"
#include "server/mem_text.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"

// Both user records start zero-filled, so the destructor meets null text pointers in fields no
// reply ever filled.
ServiceImpl::ServiceImpl() {
    std::memset(&user_info_, 0, sizeof user_info_);
    std::memset(&vas_user_info_, 0, sizeof vas_user_info_);
    server_ = mem_create_object<ServerImpl>();
    // The transport lives inside this object and calls the fault handler
    // only while a request (which holds this object) is under way, so the
    // binding needs no reference of its own.
    server_->set_fault_callback(websvc_fault_t::bind<ServiceImpl, &ServiceImpl::OnFault>(this));
    tree_.x_new_instance();
}

// The fault callback is cleared before the transport is released, so nothing the transport still
// runs can reach OnFault on an object being destroyed.
ServiceImpl::~ServiceImpl() {
    server_->set_fault_callback(websvc_fault_t());
    server_->release();
    tree_.release();
    mem_free(server_time_);
    mem_free(server_version_);
    // Every text of the user record is this object's, not only the roles.
    _USER_INFO& u = user_info_;
    u.Name = swap_text(u.Name, nullptr);
    u.NickName = swap_text(u.NickName, nullptr);
    u.Tel = swap_text(u.Tel, nullptr);
    u.Mobile = swap_text(u.Mobile, nullptr);
    u.Address = swap_text(u.Address, nullptr);
    u.RegDate = swap_text(u.RegDate, nullptr);
    u.LastLoginDate = swap_text(u.LastLoginDate, nullptr);
    u.Email = swap_text(u.Email, nullptr);
    u.Roles[0] = swap_text(u.Roles[0], nullptr);
    u.Roles[1] = swap_text(u.Roles[1], nullptr);
    // Each list clear releases its records, together with the texts they own where they have any.
    ClearTransferInfoList();
    ClearVASInfoList();
    ClearTransferConfigList();
    ClearAlarmList();
    ClearSysNotiList();
    ClearDeviceInfoNewList();
}

// The returned reply holds a retained reference to this object and the caller's callback, so the
// object outlives every queued request and the handler gets the same done it was given.
websvc_reply_t ServiceImpl::i_bind(handler_t handler, callback_m* done) {
    retained<ServiceImpl*> self(this);
    auto_wrapper_t<callback_m*> caller(done);
    return [self, handler, caller](unsigned int code, const char* text) {
        (self.get()->*handler)(code, text, caller);
    };
}

void ServiceImpl::i_send(const char* op, CXml& doc, MSG_TYPE_ type, handler_t handler,
                         callback_m* done) {
    server_->send_message(op, doc.encode(), i_bind(handler, done), type);
}

void ServiceImpl::i_send_bound(const char* op, CXml& doc, MSG_TYPE_ type,
                               const websvc_reply_t& reply) {
    server_->send_message(op, doc.encode(), reply, type);
}

void ServiceImpl::i_call(const char* op, soap_fields_t args, handler_t handler, callback_m* done,
                         MSG_TYPE_ type) {
    i_call_bound(op, args, i_bind(handler, done), type);
}

// Builds the argument-only envelope into a local document, then encodes and queues it; i_call
// differs only in binding the handler first.
void ServiceImpl::i_call_bound(const char* op, soap_fields_t args, const websvc_reply_t& reply,
                               MSG_TYPE_ type) {
    CXml doc;
    BuildRequest(op, doc, type, args);
    i_send_bound(op, doc, type, reply);
}

// A nonzero transport code is returned as it is, before the shared decoder is touched. Otherwise
// the reply replaces xml_'s contents, and at starts from it and is walked to the operation's
// result; any walk outcome other than 3 gives k_websvc_bad_reply.
int ServiceImpl::i_result_of(const char* op, unsigned int code, const char* text, CXml& at) {
    if (code != 0) return static_cast<int>(code);
    soap_decode(xml_, text);
    at = xml_;
    return soap_walk_by_name(at, op) == 3 ? 0 : static_cast<int>(k_websvc_bad_reply);
}

void ServiceImpl::set_addr(const char* host, uint16_t port) {
    server_->set_addr(host, port);
}

void ServiceImpl::set_plat_info(const char* type, const char* model, const char* version) {
    server_->set_plat_info(type, model, version);
}

void ServiceImpl::set_keep_time(uint32_t seconds) {
    server_->set_keep_time(seconds);
}

void ServiceImpl::OnFault(int code, const char* text) {
    // Code 0 is no fault and leaves describe_ alone; any other fault replaces it with the
    // description of the fault's reason, which Describe_ returns until the next fault.
    if (code == 0) return;
    const mem_text_t reason(soap_fault_reason(xml_, text));
    describe_ = soap_fault_description(reason.get());
}

// Answers (transport code, false) when the request failed, else (0, the reply's boolean result).
void ServiceImpl::OnBooleanResult(unsigned int code, const char* text, callback_m* done) {
    const bas::callback<void(int, bool)> answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    answer.emit(0, soap_boolean_result(xml_, text));
}

// Every owned text goes through swap_text before the record itself is freed.
void ServiceImpl::FreeTransferInfo(QVTransferServiceInfoEx* r) {
    r->ServiceName = swap_text(r->ServiceName, nullptr);
    r->NATServerIP1 = swap_text(r->NATServerIP1, nullptr);
    r->NATServerIP2 = swap_text(r->NATServerIP2, nullptr);
    r->RelayServerIP = swap_text(r->RelayServerIP, nullptr);
    r->ServiceTimeStart = swap_text(r->ServiceTimeStart, nullptr);
    r->ServiceTimeEnd = swap_text(r->ServiceTimeEnd, nullptr);
    r->TransferServiceID = swap_text(r->TransferServiceID, nullptr);
    r->ServerSN = swap_text(r->ServerSN, nullptr);
    mem_free(r);
}

void ServiceImpl::FreeTransferConfig(_QVDeviceTransferConfig* r) {
    r->ServiceID = swap_text(r->ServiceID, nullptr);
    r->DeviceSN = swap_text(r->DeviceSN, nullptr);
    mem_free(r);
}

void ServiceImpl::ClearTransferInfoList() {
    for (QVTransferServiceInfoEx* r : transfer_info_list_) FreeTransferInfo(r);
    transfer_info_list_.clear();
}

void ServiceImpl::ClearTransferConfigList() {
    for (_QVDeviceTransferConfig* r : transfer_config_list_) FreeTransferConfig(r);
    transfer_config_list_.clear();
}

void ServiceImpl::ClearVASInfoList() {
    for (_QVVASInfo* r : vas_info_list_) {
        // Counted from the type: the record is packed, and std::size would
        // bind a reference to its field.
        for (std::size_t i = 0; i < std::extent_v<decltype(_QVVASInfo::Texts)>; ++i)
            r->Texts[i] = swap_text(r->Texts[i], nullptr);
        mem_free(r);
    }
    vas_info_list_.clear();
}

// Alarm and notice records are freed whole, with no per-text release as in the relay and VAS
// lists.
void ServiceImpl::ClearAlarmList() {
    for (_AlarmHistoryInfo* r : alarm_list_) mem_free(r);
    alarm_list_.clear();
}

void ServiceImpl::ClearSysNotiList() {
    for (_SysNotiInfo* r : sys_noti_list_) mem_free(r);
    sys_noti_list_.clear();
}

void ServiceImpl::ClearDeviceInfoNewList() {
    for (_DeviceInfoNew* r : device_info_new_list_) {
        r->Tags = swap_text(r->Tags, nullptr);
        mem_free(r);
    }
    device_info_new_list_.clear();
}

// Only the first byte of each text is zeroed, which makes it empty; State and the rest of each
// array keep their bytes.
void ServiceImpl::ClearAlarmHistoryTexts(_AlarmHistoryInfo& record) {
    record.ID[0] = '\0';
    record.ImageUrl[0] = '\0';
    record.Content[0] = '\0';
    record.SN[0] = '\0';
    record.DeviceName[0] = '\0';
    record.Dtime[0] = '\0';
}

// The list may hold more records than the last page filled; GetAlarmListCount_ tells how many are
// current.
alarm_list_t* ServiceImpl::GetAlarmList_() {
    return &alarm_list_;
}

int ServiceImpl::GetAlarmListCount_() {
    return alarm_count_;
}

sys_noti_list_t* ServiceImpl::GetSysNotiInfoList_() {
    return &sys_noti_list_;
}

int ServiceImpl::GetSysNotiInfoCount_() {
    return sys_noti_count_;
}

_USER_INFO* ServiceImpl::UserInfo_() {
    return &user_info_;
}

const char* ServiceImpl::ServerTime_() {
    // A copy of the calling thread's own, valid until its next call: the
    // session's text may be replaced and freed the moment the lock goes.
    thread_local std::string copy;
    std::lock_guard<std::mutex> g(server_time_lock_);
    // Null until a GetTime reply has stored a server time.
    if (!server_time_) return nullptr;
    copy = server_time_;
    return copy.c_str();
}

const char* ServiceImpl::ServerVersion_() {
    return server_version_;
}

// The caller receives a reference of its own and must release it.
device_manager_r ServiceImpl::Tree_() {
    device_manager_r tree = tree_;
    tree.retain();
    return tree;
}

// The pointer stays valid until the next fault replaces describe_.
const char* ServiceImpl::Describe_() {
    return describe_.c_str();
}

_QVVASUserInfo* ServiceImpl::VASUserInfo_() {
    return &vas_user_info_;
}

transfer_info_list_t* ServiceImpl::TransferInfoList_() {
    return &transfer_info_list_;
}

vas_info_list_t* ServiceImpl::VASInfoList_() {
    return &vas_info_list_;
}

device_info_new_list_t* ServiceImpl::DeviceInfoNewList_() {
    return &device_info_new_list_;
}
