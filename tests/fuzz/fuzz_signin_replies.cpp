// The replies of the sign-in operations as the platform sends them:
// Authenticate, AuthenticateV2 (both chain GetUserInfo when they accept),
// GetUserInfo, Logout and GetDeviceInfoByIDNew (which writes the reply into
// a device node). The first input byte picks the handler, the second a
// transport code (mostly none), the rest is the reply text. Each input gets
// a fresh web-service object; every handler must answer exactly once, the
// account's texts must stay readable, and the node's record must be one a
// device list can show.
//
// The object and the node are gone before each input ends, so that the
// leak checker sees every record they allocated.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bas/mem.h"
#include "device/device_ref.h"
#include "device/node_records.h"
#include "server/service_impl.h"
#include "server/websvc_errors.h"
#include "websvc_release.h"

namespace {

constexpr int k_handlers = 5;

void readable(const char* text) {
    if (text) (void)std::strlen(text);
}

void check_user(const _USER_INFO* u) {
    if (!u) std::abort();
    for (const char* t : {u->Name, u->NickName, u->Tel, u->Mobile, u->Address, u->RegDate,
                          u->LastLoginDate, u->Email, u->Roles[0], u->Roles[1]})
        readable(t);
}

void check_node(const device_r& node) {
    void* record = nullptr;
    int size = 0;
    node.get_device_config(DEVICE_COMMAND_INFO, &record, &size);
    const auto* info = static_cast<const _NODE_INFO*>(record);
    if (!info || !info->Info || !node_type_is_device(info->NodeType)) return;
    const auto* d = static_cast<const _NODE_DEVICE_INFO*>(info->Info);
    for (const char* t : {d->GuId, d->SN, d->Name, d->URI, d->EthernetURI, d->LastUpdate,
                          d->Channel, d->LoginKey, d->PowerValue, d->Software, d->Description})
        readable(t);
}

// Runs handler with a completion of (int, bool): it must answer once, at
// once or (for a chained request, which fails without a server) within the
// chain's limit.
template <class H>
void answered_once(H handler) {
    std::atomic<int> answers{0};
    bas::callback<void(int, bool)> done([&answers](int, bool) { answers.fetch_add(1); });
    handler(static_cast<callback_m*>(done));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(k_chain_limit_ms);
    while (answers.load() == 0) {
        if (std::chrono::steady_clock::now() > deadline) std::abort();
        std::this_thread::yield();
    }
    if (answers.load() != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int which = data[0] % k_handlers;
    // One input in eight sees a transport failure instead of a reply.
    const unsigned int code = data[1] % 8 == 0 ? k_websvc_io_failed : 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const char* t = code ? nullptr : text.c_str();
    ServiceImpl* s = mem_create_object<ServiceImpl>();
    switch (which) {
        case 0:
            answered_once([&](callback_m* d) { s->OnAuthenticate(code, t, d); });
            break;
        case 1:
            answered_once([&](callback_m* d) { s->OnAuthenticateV2(code, t, d); });
            break;
        case 2:
            answered_once([&](callback_m* d) { s->OnGetUserInfo(code, t, d); });
            // A second reply replaces the first one's texts.
            answered_once([&](callback_m* d) { s->OnGetUserInfo(code, t, d); });
            break;
        case 3:
            answered_once([&](callback_m* d) { s->OnLogout(code, t, d); });
            break;
        default: {
            device_r node;
            node.x_new_instance();
            {
                const retained<device_r> target(node);
                answered_once(
                    [&](callback_m* d) { s->OnGetDeviceInfoByIDNew(target, code, t, d); });
            }
            check_node(node);
            node.release();
            break;
        }
    }
    check_user(s->UserInfo_());
    (void)std::strlen(s->Describe_());
    release_last(s);
    return 0;
}
