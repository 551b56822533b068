// The reply handlers of the account, relay, administration, group, alarm,
// sharing and generic operations on whatever the platform sends. The first
// input byte picks the handler, the second a transport code (mostly none),
// the rest is the reply text. Each input gets a fresh web-service object;
// every handler must answer exactly once, and every record it fills must
// keep its texts terminated inside their fields.
//
// The object is gone before each input ends, so that the leak checker sees
// every record it allocated.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bas/mem.h"
#include "bas/strand.h"
#include "bas/waiter.h"
#include "server/service_impl.h"
#include "server/websvc_errors.h"
#include "server/websvc_limits.h"
#include "websvc_release.h"

namespace {

constexpr int k_handlers = 26;

void check_field(const char* field, std::size_t size) {
    if (!std::memchr(field, '\0', size)) std::abort();
}

// Calls handler with a completion of signature A..., which must run once
// before the handler returns.
template <class... A, class H>
void answered(H handler) {
    int answers = 0;
    bas::callback<void(A...)> done([&](A...) { ++answers; });
    handler(static_cast<callback_m*>(done));
    if (answers != 1) std::abort();
}

// Handlers that chain a request answer later, from the transport's strand.
template <class H>
void answered_later(H handler) {
    bas::TAsynWaiter<void(int, bool)> waiter;
    bas::callback<void(int, bool)> done(waiter);
    handler(static_cast<callback_m*>(done));
    if (waiter.wait(k_chain_limit_ms) != k_event_signalled) std::abort();
}

void check_caches(ServiceImpl* s) {
    const int alarms = s->GetAlarmListCount_();
    if (alarms < 0 || alarms > k_websvc_max_page_entries ||
        static_cast<std::size_t>(alarms) > s->GetAlarmList_()->size())
        std::abort();
    for (const _AlarmHistoryInfo* r : *s->GetAlarmList_()) {
        check_field(r->ID, sizeof r->ID);
        check_field(r->ImageUrl, sizeof r->ImageUrl);
        check_field(r->Content, sizeof r->Content);
        check_field(r->SN, sizeof r->SN);
        check_field(r->DeviceName, sizeof r->DeviceName);
        check_field(r->Dtime, sizeof r->Dtime);
    }
    const int notices = s->GetSysNotiInfoCount_();
    if (notices < 0 || static_cast<std::size_t>(notices) > s->GetSysNotiInfoList_()->size())
        std::abort();
    for (const _SysNotiInfo* r : *s->GetSysNotiInfoList_()) {
        check_field(r->ID, sizeof r->ID);
        check_field(r->content, sizeof r->content);
        check_field(r->title, sizeof r->title);
        check_field(r->dtime, sizeof r->dtime);
    }
    for (const _DeviceInfoNew* r : *s->DeviceInfoNewList_()) {
        check_field(r->Name, sizeof r->Name);
        check_field(r->Description, sizeof r->Description);
        const int32_t tags = r->TagCount;
        const char* slots = r->Tags;
        if (tags < 0 || tags > k_websvc_max_device_tags || (tags > 0) != (slots != nullptr))
            std::abort();
        for (int32_t i = 0; i < tags; ++i)
            check_field(slots + static_cast<std::size_t>(i) * k_device_tag_size, k_device_tag_size);
    }
    for (const QVTransferServiceInfoEx* r : *s->TransferInfoList_())
        if (!r->TransferServiceID) std::abort();
    for (const _QVDeviceTransferConfig* r : *s->TransferConfigList_())
        if (!r->ServiceID) std::abort();
    (void)std::strlen(s->Describe_());
}

void run(ServiceImpl* s, int which, unsigned int code, const char* text) {
    const auto t = code ? nullptr : text;
    switch (which) {
        case 0:
            answered<int>([&](callback_m* d) { s->OnCodeResult(code, t, d); });
            break;
        case 1:
            answered<int, int>([&](callback_m* d) { s->OnGetPrivacy(code, t, d); });
            break;
        case 2:
            answered<int, int>([&](callback_m* d) { s->OnUpdateUserName(code, t, d); });
            break;
        case 3:
            answered<int, int>([&](callback_m* d) { s->OnRegisterUserByMobile(code, t, d); });
            break;
        case 4:
            answered<int, bool>([&](callback_m* d) { s->OnNickNameExists(code, t, d); });
            break;
        case 5:
            answered<int, bool>([&](callback_m* d) { s->OnGetVASUserinfo(code, t, d); });
            break;
        case 6:
            // The relay services chain the settings request, which fails.
            if (code != 0) {
                answered<int, bool>(
                    [&](callback_m* d) { s->OnGetTransferServiceInfoEx(code, t, d); });
            } else {
                answered_later([&](callback_m* d) { s->OnGetTransferServiceInfoEx(0, t, d); });
            }
            break;
        case 7:
            answered<int, bool>([&](callback_m* d) { s->OnGetDeviceTransferConfig(code, t, d); });
            break;
        case 8:
            answered<int, int>([&](callback_m* d) { s->OnSaveDeviceToken(code, t, d); });
            break;
        case 9:
            answered<int, int>([&](callback_m* d) { s->OnGetSessionLeftTime(code, t, d); });
            break;
        case 10:
            answered<int, bool>([&](callback_m* d) { s->OnVersion(code, t, d); });
            break;
        case 11:
            answered<int, bool>([&](callback_m* d) { s->OnAuthenticateByAdmin(code, t, d); });
            break;
        case 12:
            answered<int, int>(
                [&](callback_m* d) { s->OnAdminResult("RegisterUser", code, t, d); });
            break;
        case 13: {
            int answers = 0;
            bas::callback<void(int, _QVNetAlarmDeviceInfo)> done([&](int, _QVNetAlarmDeviceInfo r) {
                check_field(r.SN, sizeof r.SN);
                check_field(r.Name, sizeof r.Name);
                check_field(r.Channel, sizeof r.Channel);
                check_field(r.ServerPWD, sizeof r.ServerPWD);
                ++answers;
            });
            s->OnGetDeviceInfoBySN(code, t, done);
            if (answers != 1) std::abort();
            break;
        }
        case 14:
            // Parents the tree has (the root, a group just added) and has not.
            for (int parent : {0, 1, 7}) {
                answered<int, bool>(
                    [&](callback_m* d) { s->OnAddGroup("g", nullptr, parent, code, t, d); });
            }
            break;
        case 15:
            answered<int, bool>([&](callback_m* d) { s->OnChangeDeviceGroup(code, t, d); });
            break;
        case 16:
            answered<int, int>([&](callback_m* d) { s->OnBindDevice(code, t, d); });
            break;
        case 17:
            // Twice: the second page reuses the first one's records.
            for (int i = 0; i < 2; ++i)
                answered<int, bool>([&](callback_m* d) { s->OnGetAlarmHistory(code, t, d); });
            break;
        case 18:
            answered<int, int>([&](callback_m* d) { s->OnGetAlarmHistoryUnReadCount(code, t, d); });
            break;
        case 19:
            answered<int, int>([&](callback_m* d) { s->OnMarkAlarmHistoryAllRead(code, t, d); });
            break;
        case 20:
            answered<int, int>([&](callback_m* d) { s->OnMarkAlarmHistroyRead(code, t, d); });
            break;
        case 21:
            for (int i = 0; i < 2; ++i)
                answered<int, bool>(
                    [&](callback_m* d) { s->OnGetSystemNoticationInfo(code, t, d); });
            break;
        case 22: {
            int answers = 0;
            bas::callback<void(int, _AlarmInfo)> done([&](int, _AlarmInfo r) {
                check_field(r.ID, sizeof r.ID);
                check_field(r.Content, sizeof r.Content);
                check_field(r.Dtime, sizeof r.Dtime);
                ++answers;
            });
            s->OnGetAlarm(code, t, done);
            if (answers != 1) std::abort();
            break;
        }
        case 23:
            for (int i = 0; i < 2; ++i)
                answered<int, bool>([&](callback_m* d) { s->OnGetShareDevice(code, t, d); });
            break;
        case 24:
            answered<int, int>([&](callback_m* d) { s->OnGetDeviceShareStateById(code, t, d); });
            break;
        default: {
            int answers = 0;
            bas::callback<void(char*, int)> done([&](char* copy, int length) {
                if (code != 0 && (copy || length != 0)) std::abort();
                if (copy && std::strlen(copy) != static_cast<std::size_t>(length)) std::abort();
                mem_free(copy);
                ++answers;
            });
            s->OnCommonCommand(code, t, done);
            if (answers != 1) std::abort();
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int which = data[0] % k_handlers;
    // One input in eight sees a transport failure instead of a reply.
    const unsigned int code = data[1] % 8 == 0 ? k_websvc_io_failed : 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    ServiceImpl* s = mem_create_object<ServiceImpl>();
    run(s, which, code, text.c_str());
    check_caches(s);
    // A chained request's binding lets go of the object on the transport's
    // strand; the last reference must be this one.
    release_last(s);
    return 0;
}
