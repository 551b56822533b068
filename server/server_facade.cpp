/*
 * Puts ServerImpl behind a registered class record. server_t owns one reference to its
 * implementation and forwards each call to it. fill_server_tables points the record's function
 * table at static thunks that cast the untyped object back to server_t and call the member of the
 * same name. Requests sent through this facade always go to the client endpoint.
 */
#include "server/server_facade.h"

#include "bas/class_record.h"
#include "server/server_impl.h"
#include "server/server_ref.h"

server_t::server_t() : impl_(mem_create_object<ServerImpl>()) {}

server_t::~server_t() {
    if (impl_) impl_->release();
}

void server_t::set_addr(const char* host, uint16_t port) {
    impl_->set_addr(host, port);
}

void server_t::cancel() {
    impl_->cancel();
}

void server_t::set_keep_time(uint32_t seconds) {
    impl_->set_keep_time(seconds);
}

void server_t::send_message(const char* op, const char* soap, callback_m* reply) {
    // The text is the caller's allocation handed over for good.
    impl_->send_message(op, const_cast<char*>(soap), websvc_reply_t(reply), MSG_TYPE_CLIENT);
}

namespace {

template <class T>
struct _bio_binder_server_ {
    static void set_addr(void* obj, const char* host, uint16_t port) {
        static_cast<T*>(obj)->set_addr(host, port);
    }
    static void cancel(void* obj) { static_cast<T*>(obj)->cancel(); }
    static void set_keep_time(void* obj, uint32_t seconds) {
        static_cast<T*>(obj)->set_keep_time(seconds);
    }
    static void send_message(void* obj, const char* op, const char* soap, callback_m* reply) {
        static_cast<T*>(obj)->send_message(op, soap, reply);
    }
};

class_record_t<server_vtbl_t> g_server_record;

}  // namespace

// Fills the header with server_r's uid, then the four entries, then lets fill_object_table finish
// the record. The returned header lives inside the static g_server_record, so the pointer stays
// valid for the whole program.
vtbl_m* fill_server_tables() {
    server_vtbl_t& t = g_server_record.intf;
    vtbl_header_init(t.hdr, server_r::k_uid);
    t.set_addr = &_bio_binder_server_<server_t>::set_addr;
    t.cancel = &_bio_binder_server_<server_t>::cancel;
    t.set_keep_time = &_bio_binder_server_<server_t>::set_keep_time;
    t.send_message = &_bio_binder_server_<server_t>::send_message;
    fill_object_table<server_t>(g_server_record);
    return &t.hdr;
}
