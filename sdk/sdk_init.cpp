// Start-up of the SDK, and the release of what the SDK hands out without a
// holder.

#include <cstdlib>
#include <mutex>

#include "bas/mem.h"
#include "bas/registry.h"
#include "bitmap/bitmap.h"
#include "bitmap/registrations.h"
#include "codec/codec_audio.h"
#include "codec/registrations.h"
#include "device/device_manager_ref.h"
#include "device/device_ref.h"
#include "nat2/nat2.h"
#include "sdk/media_handles.h"
#include "sdk/proxy_obj.h"
#include "sdk/sdk_types.h"
#include "sdk/strand_service.h"
#include "server/websvc.h"

namespace {

// The event loop's worker threads from start-up on: the loop serves every
// session, socket and timer of the SDK.
constexpr int k_sdk_worker_threads = 2;

// Kept for the life of the process: there is no shutdown.
strand_service* g_strand_service = nullptr;

void start_once() {
    // Every module registered its classes while the program started; running
    // the registrations again in this order changes nothing, and makes sure
    // of them where the static start-up order cannot be relied on.
    module_init_bas();
    register_picture_classes();
    register_codec_binders();
    register_device();
    register_device_manager();
    register_server_module();
    register_nat2();
    module_init_net();
    module_init_utility();
    register_xml();
    g_strand_service = mem_create_object<strand_service>(k_sdk_worker_threads);
}

}  // namespace

int sdk_init() {
    static std::once_flag once;
    std::call_once(once, &start_once);
    return SDK_OK;
}

int sdk_free(void* buffer) {
    if (!buffer) return SDK_ERR_PARAM;
    // Buffers for the caller come from the SDK's allocator, which is the
    // system's.
    std::free(buffer);
    return SDK_OK;
}

int sdk_bitmap_release(sdk_bitmap_handle bitmap) {
    if (!bitmap) return SDK_ERR_PARAM;
    const retained<bitmap_r> taken = bitmap_handle_take(bitmap);
    return held(taken) ? SDK_OK : SDK_ERR_NO_OBJECT;
}

int sdk_audio_codec_close(sdk_audio_codec_handle codec) {
    if (!codec) return SDK_ERR_PARAM;
    const retained<codec_audio_r> taken = audio_codec_handle_take(codec);
    return held(taken) ? SDK_OK : SDK_ERR_NO_OBJECT;
}
