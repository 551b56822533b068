#pragma once
// The operation layer of the web-service object: builds each operation's
// request on the caller's thread, hands it to the transport, and handles
// its reply on the transport's strand, where it fills the caches and the
// device tree and answers the caller exactly once.

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "bas/auto_wrapper.h"
#include "bas/bio_base.h"
#include "bas/cxml.h"
#include "bas/retained.h"
#include "device/device_manager_ref.h"
#include "device/device_ref.h"
#include "server/id_set.h"
#include "server/msg_type.h"
#include "server/server_impl.h"
#include "server/soap_envelope.h"
#include "server/websvc_records.h"
#include "server/websvc_slots.h"

class zone_clock;
struct device_entry;
class list_texts;

class ServiceImpl : public bio_base_t<ServiceImpl> {
public:
    ServiceImpl();
    ~ServiceImpl();

    // One member per slot of the web-service table.
#define QV_SERVICE_MEMBER(n, slot, member, ret, params, args) ret member params;
    QV_WEBSVC_SLOTS(QV_SERVICE_MEMBER)
#undef QV_SERVICE_MEMBER

    // Reply handlers: called once by the transport, on its strand, with
    // (0, reply text) or (transport code, null). Public so that the reply
    // decoding can be driven without a network.
    using handler_t = void (ServiceImpl::*)(unsigned int code, const char* text, callback_m* done);
    void OnFault(int code, const char* text);
    void OnBooleanResult(unsigned int code, const char* text, callback_m* done);
    void OnLogout(unsigned int code, const char* text, callback_m* done);
    void OnAuthenticate(unsigned int code, const char* text, callback_m* done);
    void OnAuthenticateV2(unsigned int code, const char* text, callback_m* done);
    void OnGetUserInfo(unsigned int code, const char* text, callback_m* done);
    void OnGetTime(unsigned int code, const char* text, callback_m* done);
    void OnGetGroupList(unsigned int code, const char* text, callback_m* done);
    void OnGetDeviceList(unsigned int code, const char* text, callback_m* done);
    void OnGetDeviceInfoByIDNew(const retained<device_r>& node, unsigned int code, const char* text,
                                callback_m* done);
    // Account and registration.
    void OnCodeResult(unsigned int code, const char* text, callback_m* done);
    void OnGetPrivacy(unsigned int code, const char* text, callback_m* done);
    void OnUpdateUserName(unsigned int code, const char* text, callback_m* done);
    void OnRegisterUserByMobile(unsigned int code, const char* text, callback_m* done);
    void OnNickNameExists(unsigned int code, const char* text, callback_m* done);
    // Relay, value-added service and token.
    void OnGetVASUserinfo(unsigned int code, const char* text, callback_m* done);
    void OnGetTransferServiceInfoEx(unsigned int code, const char* text, callback_m* done);
    void OnGetDeviceTransferConfig(unsigned int code, const char* text, callback_m* done);
    void OnSaveDeviceToken(unsigned int code, const char* text, callback_m* done);
    void OnGetSessionLeftTime(unsigned int code, const char* text, callback_m* done);
    void OnVersion(unsigned int code, const char* text, callback_m* done);
    // Administration: each decodes into a document of its own.
    void OnAuthenticateByAdmin(unsigned int code, const char* text, callback_m* done);
    void OnAdminResult(const char* op, unsigned int code, const char* text, callback_m* done);
    void OnGetDeviceInfoBySN(unsigned int code, const char* text, callback_m* done);
    // Group and device editing.
    void OnAddGroup(const char* name, const char* comment, int parent, unsigned int code,
                    const char* text, callback_m* done);
    void OnChangeDeviceGroup(unsigned int code, const char* text, callback_m* done);
    void OnBindDevice(unsigned int code, const char* text, callback_m* done);
    // Alarm history and system notices.
    void OnGetAlarmHistory(unsigned int code, const char* text, callback_m* done);
    void OnGetAlarmHistoryUnReadCount(unsigned int code, const char* text, callback_m* done);
    void OnMarkAlarmHistoryAllRead(unsigned int code, const char* text, callback_m* done);
    void OnMarkAlarmHistroyRead(unsigned int code, const char* text, callback_m* done);
    void OnGetSystemNoticationInfo(unsigned int code, const char* text, callback_m* done);
    void OnGetAlarm(unsigned int code, const char* text, callback_m* done);
    // Device sharing.
    void OnGetShareDevice(unsigned int code, const char* text, callback_m* done);
    void OnGetDeviceShareStateById(unsigned int code, const char* text, callback_m* done);
    // The generic command.
    void OnCommonCommand(unsigned int code, const char* text, callback_m* done);

    // Tree steps.
    void SetGroupNode(int parent_id, int id, const char* name, const char* comment);
    void PlaceDeviceInGroup(int group_id, int device_id);
    void RemoveUnlistedDevices();
    bool ApplyTransferConfigs();

    // Caches.
    void ClearTransferInfoList();
    void ClearTransferConfigList();
    void ClearVASInfoList();
    void ClearAlarmList();
    void ClearSysNotiList();
    void ClearDeviceInfoNewList();
    static void ClearAlarmHistoryTexts(_AlarmHistoryInfo& record);
    // One record of the relay lists, its texts included.
    static void FreeTransferInfo(QVTransferServiceInfoEx* record);
    static void FreeTransferConfig(_QVDeviceTransferConfig* record);

    ServerImpl* transport() const {
        return server_;
    }
    transfer_config_list_t* TransferConfigList_() {
        return &transfer_config_list_;
    }

    // Channel numbers are list positions in the tree: every position up to
    // the number gets a node. Recorders have at most a few hundred channels,
    // so a number outside this range is a corrupt entry and is skipped.
    static constexpr int k_max_channel_number = 1024;
    // The gather areas of a channel piece. A name longer than its area less
    // one byte is cut; a number text that does not fit its area can only be
    // out of range (or padded), so the piece is skipped.
    static constexpr std::size_t k_channel_number_area = 5;
    static constexpr std::size_t k_channel_name_area = 256;
    // A device counts as online when it reported within this window of the
    // server's time.
    static constexpr int64_t k_online_window_seconds = 900;

    // The failure value of the Code replies read by name.
    static constexpr int k_code_reply_failed = -99;

private:
    websvc_reply_t i_bind(handler_t handler, callback_m* done);
    // A reply binding for a handler that carries data of its own:
    // f(ServiceImpl*, code, text, done).
    template <class F>
    websvc_reply_t i_bind_fn(F f, callback_m* done) {
        retained<ServiceImpl*> self(this);
        auto_wrapper_t<callback_m*> caller(done);
        return [self, f, caller](unsigned int code, const char* text) {
            f(self.get(), code, text, caller);
        };
    }
    // Encodes doc and queues it; the reply goes to handler with done.
    void i_send(const char* op, CXml& doc, MSG_TYPE_ type, handler_t handler, callback_m* done);
    void i_send_bound(const char* op, CXml& doc, MSG_TYPE_ type, const websvc_reply_t& reply);
    // A request of argument elements only, built and queued as i_send.
    void i_call(const char* op, soap_fields_t args, handler_t handler, callback_m* done,
                MSG_TYPE_ type = MSG_TYPE_CLIENT);
    void i_call_bound(const char* op, soap_fields_t args, const websvc_reply_t& reply,
                      MSG_TYPE_ type = MSG_TYPE_CLIENT);
    // An administration request answered by the number in "<op>Result".
    void i_call_admin_result(const char* op, soap_fields_t args, callback_m* done);
    // Decodes a reply into the shared decoder and walks at to "<op>Result":
    // 0 when it is there, else the transport's code or k_websvc_bad_reply.
    int i_result_of(const char* op, unsigned int code, const char* text, CXml& at);
    // The Code reply read by name (mark-read, user name, nickname,
    // registration by mobile): (answer code, the platform's Code).
    struct code_answer_t {
        int code;
        int value;
    };
    code_answer_t i_code_by_name(const char* op, unsigned int code, const char* text);
    // Reads one page of a pooled list; returns the entries read.
    int i_fill_alarm_page(const CXml& result);
    int i_fill_notice_page(const CXml& result);
    void i_fill_user_info(const CXml& at);
    void i_load_device(const device_entry& entry, list_texts& texts, const zone_clock& clock);
    void i_load_channels(const device_r& device, const char* channels, bool online);

    ServerImpl* server_ = nullptr;  // one reference
    _USER_INFO user_info_;
    device_manager_r tree_;  // one reference
    _QVVASUserInfo vas_user_info_;
    transfer_info_list_t transfer_info_list_;
    transfer_config_list_t transfer_config_list_;
    alarm_list_t alarm_list_;
    sys_noti_list_t sys_noti_list_;
    vas_info_list_t vas_info_list_;
    device_info_new_list_t device_info_new_list_;
    // Replaced by every "GetTime" reply (the group list asks for one too)
    // while callers on other threads read it: both under the lock.
    std::mutex server_time_lock_;
    char* server_time_ = nullptr;     // owned
    char* server_version_ = nullptr;  // owned
    std::atomic<bool> logged_in_{false};
    int alarm_count_ = 0;
    int sys_noti_count_ = 0;
    std::string describe_;
    CXml xml_;
    id_set grouped_device_ids_;
    id_set listed_device_ids_;
};
