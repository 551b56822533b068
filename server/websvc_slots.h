/*
 * Declares the list types the getters hand out and the X-macro list from which the interface
 * table, the client reference and the websvc_t members are all expanded. Each entry gives its
 * table position, the slot name, the ServiceImpl member it forwards to, the result type, the
 * parameter list and the argument list. Slots 69 to 81 take no parameters and return what the
 * object holds; all others return void. Position n fixes the slot's offset at sizeof(vtbl_m) plus
 * (n - 1) pointers, so slot 5 sits 32 bytes past the header. k_websvc_slot_count must match the
 * entry count, because the table size is checked against it.
 */
#pragma once
// The 88 slots of "uid.impl.server.websvc", in table order. The order is the
// binary interface with the SDK call interface, so the table, the client
// reference and the forwarding members of websvc_t are all generated from
// this one list:
//   X(slot number, slot name, ServiceImpl member, result, (parameters), (arguments))
// Every asynchronous slot takes the caller's callback block last.

#include <cstdint>
#include <list>
#include <vector>

#include "bas/callback_m.h"
#include "device/device_manager_ref.h"
#include "device/device_ref.h"
#include "server/websvc_records.h"

using alarm_list_t = std::vector<_AlarmHistoryInfo*>;
using sys_noti_list_t = std::vector<_SysNotiInfo*>;
using transfer_info_list_t = std::list<QVTransferServiceInfoEx*>;
using transfer_config_list_t = std::list<_QVDeviceTransferConfig*>;
using vas_info_list_t = std::list<_QVVASInfo*>;
using device_info_new_list_t = std::vector<_DeviceInfoNew*>;

// clang-format off
#define QV_WEBSVC_SLOTS(X) \
    X(1, logout, Logout, void, (callback_m* done), (done)) \
    X(2, set_addr, set_addr, void, (const char* host, uint16_t port), (host, port)) \
    X(3, set_plat_info, set_plat_info, void, (const char* type, const char* model, const char* version), (type, model, version)) \
    X(4, set_keep_time, set_keep_time, void, (uint32_t seconds), (seconds)) \
    X(5, authenticate_v1, Authenticate, void, (const char* name, const char* pass, callback_m* done), (name, pass, done)) \
    X(6, authenticate, AuthenticateV2, void, (const char* name, const char* pass, callback_m* done), (name, pass, done)) \
    X(7, add_group, AddGroup, void, (const char* name, const char* comment, int parent, callback_m* done), (name, comment, parent, done)) \
    X(8, bind_device, BindDevice, void, (const char* sn, const char* pass, callback_m* done), (sn, pass, done)) \
    X(9, change_device_group, ChangeDeviceGroup, void, (int device, int group, callback_m* done), (device, group, done)) \
    X(10, delete_group, DeleteGroup, void, (int group, callback_m* done), (group, done)) \
    X(11, get_device_info, GetDeviceInfoByIDNew, void, (const char* id, device_r* node, callback_m* done), (id, node, done)) \
    X(12, get_device_list, GetDeviceList, void, (callback_m* done), (done)) \
    X(13, get_group_list, GetGroupList, void, (callback_m* done), (done)) \
    X(14, get_my_ip, GetMyIP, void, (callback_m* done), (done)) \
    X(15, get_user_info, GetUserInfo, void, (callback_m* done), (done)) \
    X(16, modify_group, ModifyGroup, void, (_QVGroupInfo& group, callback_m* done), (group, done)) \
    X(17, move_group, MoveGroup, void, (int group, int parent, callback_m* done), (group, parent, done)) \
    X(18, rename_device, RenameDevice, void, (int device, const char* name, callback_m* done), (device, name, done)) \
    X(19, unbind_device, UnbindDevice, void, (int device, callback_m* done), (device, done)) \
    X(20, register_user, RegisterUser, void, (const char* name, const char* pass, callback_m* done), (name, pass, done)) \
    X(21, register_and_bind_user, RegisterAndBindUser, void, (const char* name, const char* pass, const char* sn, const char* bind_pass, callback_m* done), (name, pass, sn, bind_pass, done)) \
    X(22, get_dispatch_alarm, GetDispatchAlarm, void, (const char* a, uint64_t b, callback_m* done), (a, b, done)) \
    X(23, get_history_alarm, GetHistoryAlarm, void, (const char* a, int b, int c, int d, const char* e, const char* f, callback_m* done), (a, b, c, d, e, f, done)) \
    X(24, handle_alarm, HandleAlarm, void, (int a, int b, const char* c, callback_m* done), (a, b, c, done)) \
    X(25, get_alarm_handled_history, GetAlarmHandledHistory, void, (int a, const char* b, const char* c, const char* d, callback_m* done), (a, b, c, d, done)) \
    X(26, get_transfer_service_info, GetTransferServiceInfo, void, (device_r* node, callback_m* done), (node, done)) \
    X(27, get_server_time, GetTime, void, (callback_m* done), (done)) \
    X(28, modify_password, ModifyPassword, void, (const char* old_pass, const char* new_pass, callback_m* done), (old_pass, new_pass, done)) \
    X(29, get_disposing_alarm, GetDisposingAlarm, void, (const char* a, const char* b, int c, callback_m* done), (a, b, c, done)) \
    X(30, update_handled_alarm, UpdateHandledAlarm, void, (const char* a, int b, const char* c, callback_m* done), (a, b, c, done)) \
    X(31, set_vas_detail_record, SetVASDetailRecord, void, (const char* unused, const char* sn, int start, int end, int time_long, int flow, const char* login_way, const char* ip, const char* destination, callback_m* done), (unused, sn, start, end, time_long, flow, login_way, ip, destination, done)) \
    X(32, get_vas_detail_record, GetVASDetailRecord, void, (const char* sn, const char* ip, const char* login_way, int start, int end, int page, callback_m* done), (sn, ip, login_way, start, end, page, done)) \
    X(33, get_vas_user_info, GetVASUserinfo, void, (callback_m* done), (done)) \
    X(34, get_transfer_service_info_ex, GetTransferServiceInfoEx, void, (callback_m* done), (done)) \
    X(35, get_device_transfer_config, GetDeviceTransferConfig, void, (int device, callback_m* done), (device, done)) \
    X(36, authenticate_with_captcha, AuthenticateWithCaptcha, void, (const char* name, const char* pass, const char* captcha, callback_m* done), (name, pass, captcha, done)) \
    X(37, get_sms_alarm_detail_bill, GetSmsAlarmDetailBill, void, (const char* a, const char* b, int c, const char* d, int e, int f, int g, callback_m* done), (a, b, c, d, e, f, g, done)) \
    X(38, request_2_step_captcha, Request2StepCaptcha, void, (const char* name, int type, callback_m* done), (name, type, done)) \
    X(39, update_device_config_for_linkman_info, UpdateDeviceConfigForLinkManInfo, void, (const char* unused1, const char* unused2, int device, const char* name, const char* mobile, const char* address, callback_m* done), (unused1, unused2, device, name, mobile, address, done)) \
    X(40, save_token, SaveDeviceToken, void, (const char* host, uint16_t port, const char* user, int device_type, const char* token, int forall, int status, const char* timestamp, const char* start, const char* end, const char* sn, const char* key, const char* sound, callback_m* done), (host, port, user, device_type, token, forall, status, timestamp, start, end, sn, key, sound, done)) \
    X(41, user_exist, UserExists, void, (const char* name, callback_m* done), (name, done)) \
    X(42, register_user_with_mobile, RegisterUserWithMobile, void, (const char* name, const char* pass, const char* mobile, const char* captcha, callback_m* done), (name, pass, mobile, captcha, done)) \
    X(43, register_user_with_email, RegisterUserWithEmail, void, (const char* name, const char* pass, const char* email, callback_m* done), (name, pass, email, done)) \
    X(44, request_mobile_captcha, RequestMobileCaptcha, void, (const char* name, const char* mobile, callback_m* done), (name, mobile, done)) \
    X(45, request_mobile_auth_code, RequestMobileAuthCode, void, (const char* name, const char* mobile, callback_m* done), (name, mobile, done)) \
    X(46, reset_password_by_email, ResetPasswordByEMail, void, (const char* name, const char* email, callback_m* done), (name, email, done)) \
    X(47, reset_password_by_mobile, ResetPasswordByMobile, void, (const char* name, const char* new_pass, const char* mobile, const char* captcha, callback_m* done), (name, new_pass, mobile, captcha, done)) \
    X(48, set_privacy, SetPrivacy, void, (const char* sns, int status, callback_m* done), (sns, status, done)) \
    X(49, get_privacy, GetPrivacy, void, (const char* sn, callback_m* done), (sn, done)) \
    X(50, get_session_left_time, GetSessionLeftTime, void, (callback_m* done), (done)) \
    X(51, get_server_version, Version, void, (callback_m* done), (done)) \
    X(52, get_alarm_history, GetAlarmHistory, void, (const char* start, const char* end, int page, callback_m* done), (start, end, page, done)) \
    X(53, get_alarm_history_unread_count, GetAlarmHistoryUnReadCount, void, (callback_m* done), (done)) \
    X(54, mark_alarm_history_all_read, MarkAlarmHistoryAllRead, void, (callback_m* done), (done)) \
    X(55, mark_alarm_history_read, MarkAlarmHistoryRead, void, (const char* id, callback_m* done), (id, done)) \
    X(56, get_system_notification_info, GetSystemNotificationInfo, void, (const char* start, const char* end, callback_m* done), (start, end, done)) \
    X(57, register_user_by_mobile, RegisterUserByMobile, void, (const char* mobile, const char* nick_name, const char* pass, const char* captcha, callback_m* done), (mobile, nick_name, pass, captcha, done)) \
    X(58, nick_name_exists, NickNameExists, void, (const char* nick_name, callback_m* done), (nick_name, done)) \
    X(59, upgrade_user_name, UpdateUserName, void, (const char* name, const char* captcha, callback_m* done), (name, captcha, done)) \
    X(60, get_share_device, GetShareDevice, void, (int page, const char* tags, bool online, callback_m* done), (page, tags, online, done)) \
    X(61, cancel_device_share, CancelDeviceShare, void, (const char* ids, callback_m* done), (ids, done)) \
    X(62, update_device_share, UpdateDeviceShare, void, (_DeviceShareInfo* shares, int count, callback_m* done), (shares, count, done)) \
    X(63, set_device_share, SetDeviceShare, void, (_DeviceShareInfo* shares, int count, callback_m* done), (shares, count, done)) \
    X(64, get_device_share_state_by_id, GetDeviceShareStateById, void, (const char* id, callback_m* done), (id, done)) \
    X(65, feedback, Feedback, void, (const char* content, const char* phone, const char* qq, callback_m* done), (content, phone, qq, done)) \
    X(66, get_alarm, GetAlarm, void, (const char* id, callback_m* done), (id, done)) \
    X(67, delete_alarm_history, DeleteAlarmHistory, void, (const char* id, callback_m* done), (id, done)) \
    X(68, common_command, CommonCommand, void, (const char* op, const char* body, callback_m* done), (op, body, done)) \
    X(69, get_alarm_history_list, GetAlarmList_, alarm_list_t*, (), ()) \
    X(70, get_alarm_history_count, GetAlarmListCount_, int, (), ()) \
    X(71, get_sys_noti_info_list, GetSysNotiInfoList_, sys_noti_list_t*, (), ()) \
    X(72, get_sys_noti_info_count, GetSysNotiInfoCount_, int, (), ()) \
    X(73, user_info, UserInfo_, _USER_INFO*, (), ()) \
    X(74, server_time, ServerTime_, const char*, (), ()) \
    X(75, server_version, ServerVersion_, const char*, (), ()) \
    X(76, get_tree, Tree_, device_manager_r, (), ()) \
    X(77, get_describe, Describe_, const char*, (), ()) \
    X(78, vas_user_info, VASUserInfo_, _QVVASUserInfo*, (), ()) \
    X(79, transfer_info_list, TransferInfoList_, transfer_info_list_t*, (), ()) \
    X(80, vas_info_list, VASInfoList_, vas_info_list_t*, (), ()) \
    X(81, device_info_new_list, DeviceInfoNewList_, device_info_new_list_t*, (), ()) \
    X(82, authenticate_by_admin, AuthenticateByAdmin, void, (const char* name, const char* pass, callback_m* done), (name, pass, done)) \
    X(83, register_user_by_admin, RegisterUserByAdmin, void, (const char* name, const char* pass, callback_m* done), (name, pass, done)) \
    X(84, delete_user_by_admin, DeleteUserByAdmin, void, (const char* name, callback_m* done), (name, done)) \
    X(85, reset_user_password_by_admin, ResetUserPassWordByAdmin, void, (const char* name, callback_m* done), (name, done)) \
    X(86, bind_device_to_user_by_admin, BindDeviceToUserByAdmin, void, (const char* name, const char* sn, const char* pass, callback_m* done), (name, sn, pass, done)) \
    X(87, unbind_device_from_user_by_admin, UnbindDeviceFromUserByAdmin, void, (const char* name, const char* sn, callback_m* done), (name, sn, done)) \
    X(88, get_device_by_sn_admin, GetDeviceInfoBySN, void, (const char* sn, callback_m* done), (sn, done))
// clang-format on

inline constexpr int k_websvc_slot_count = 88;

// Parameter lists with the object in front.
#define QV_WEBSVC_WITH_OBJ(...) (void* obj __VA_OPT__(, ) __VA_ARGS__)
// __VA_OPT__ adds the comma only when there are arguments. So (done) becomes (x_self(), done),
// while an empty list becomes (x_self()) with no trailing comma. In the same way,
// QV_WEBSVC_WITH_OBJ turns () into (void* obj).
#define QV_WEBSVC_WITH_SELF(...) (x_self() __VA_OPT__(, ) __VA_ARGS__)
