#pragma once
// The holder kinds behind the handle kinds of the interface: one per family,
// so that a handle of one family can never be passed where another is
// expected.

#include <memory>
#include <mutex>

#include "bas/bio_base.h"
#include "sdk/app_slot.h"
#include "sdk/proxy_obj.h"
#include "sdk/sdk_types.h"

// A web-service session, and the lock that keeps the reads of its alarm
// page apart from the fetch that replaces it.
struct sdk_server_holder : proxy_obj_t {
    std::mutex alarm_cache_lock;
};
struct sdk_tree_holder : proxy_obj_t {};    // device-tree store
struct sdk_device_holder : proxy_obj_t {};  // device session
// The kinds of device command a stream handle holds.
enum class stream_kind_t { video = 1, audio, talk, playback };

// One device command, and the slot of the application's frame function
// (none for talk), which the close empties and lets go of. Both are set
// before the handle is handed out; only the close that empties the holder
// touches the slot again.
struct sdk_stream_holder : proxy_obj_t {
    stream_kind_t kind = stream_kind_t::video;
    std::shared_ptr<sdk::app_slot_base_t> slot;
};
struct sdk_record_query_holder : proxy_obj_t {};    // a record-search result
struct sdk_local_playback_holder : proxy_obj_t {};  // local player
// A LAN search and the slot of the application's result function.
struct sdk_lan_search_holder : proxy_obj_t {
    std::shared_ptr<sdk::app_slot_base_t> slot;
};
struct sdk_decoder_holder : proxy_obj_t {};  // video decoder

// A new holder of kind H holding obj, with the reference the caller hands
// over.
template <class H>
H* holder_new(void* obj) {
    H* h = mem_create_object<H>();
    h->set_obj(obj);
    return h;
}

// Frees a holder the application never saw.
template <class H>
void holder_delete(H* h) {
    mem_delete_object<H>(h);
}
