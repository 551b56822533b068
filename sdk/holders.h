#pragma once
// The holder kinds behind the handle kinds of the interface: one per family,
// so that a handle of one family can never be passed where another is
// expected.

#include "bas/bio_base.h"
#include "sdk/proxy_obj.h"
#include "sdk/sdk_types.h"

struct sdk_server_holder : proxy_obj_t {};          // web-service session
struct sdk_tree_holder : proxy_obj_t {};            // device-tree store
struct sdk_device_holder : proxy_obj_t {};          // device session
struct sdk_stream_holder : proxy_obj_t {};          // one device command
struct sdk_record_query_holder : proxy_obj_t {};    // a record-search result
struct sdk_local_playback_holder : proxy_obj_t {};  // local player
struct sdk_lan_search_holder : proxy_obj_t {};      // LAN search
struct sdk_decoder_holder : proxy_obj_t {};         // video decoder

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
