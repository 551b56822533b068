/*
 * Answers update checks: UpdateSvc_t hands each call to its owned UpdateSvcImpl, which packs the
 * arguments into an update_request_t and passes it, with a reply function, to the one UpdateServer
 * it holds a reference to. When the exchange ends, OnReply decodes the result and body into a
 * _QVUpdateInfo and emits it through the caller's callback block. fill_updatesvc_tables builds the
 * class record, whose single interface slot casts the object pointer back to UpdateSvc_t;
 * set_timing is reachable only from C++.
 */
#include "server/update_svc.h"

#include <optional>
#include <string>

#include "bas/auto_wrapper.h"
#include "bas/callback.h"
#include "bas/class_record.h"
#include "server/update_info.h"
#include "server/update_ref.h"
#include "server/update_server.h"

namespace {

// A null pointer becomes an empty optional rather than an empty string, so an absent argument
// stays apart from an empty one.
std::optional<std::string> given(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

UpdateSvcImpl::UpdateSvcImpl() : server_(mem_create_object<UpdateServer>()) {}

UpdateSvcImpl::~UpdateSvcImpl() {
    // A query still running is answered now; the server object itself goes
    // once its last pending step has let go of it.
    server_->abandon();
    server_->release();
}

void UpdateSvcImpl::get_update_info(const char* host, uint16_t port, int ctype, const char* version,
                                    const char* os, callback_m* done) {
    update_request_t request;
    request.host = given(host);
    request.port = port;
    request.ctype = ctype;
    request.version = given(version);
    request.os = given(os);
    update_done_t reply;
    // Without a callback block the reply function stays empty, but the query is still sent.
    if (done) {
        // The block rides inside the closure in an auto_wrapper_t copy until the reply runs.
        auto_wrapper_t<callback_m*> caller(done);
        reply = [caller](int result, std::string body) { OnReply(result, body, caller); };
    }
    server_->query(request, reply);
}

void UpdateSvcImpl::set_timing(const update_timing_t& timing) {
    server_->set_timing(timing);
}

void UpdateSvcImpl::OnReply(int result, const std::string& body, callback_m* done) {
    _QVUpdateInfo info;
    // The code the caller sees is the decoder's, not the raw exchange result.
    const int code = update_decode_body(result, body, info);
    // The record is emitted whatever the code, in the state decoding left it.
    bas::callback<void(int, _QVUpdateInfo)>(done).emit(code, info);
}

UpdateSvc_t::UpdateSvc_t() : impl_(std::make_unique<UpdateSvcImpl>()) {}

UpdateSvc_t::~UpdateSvc_t() = default;

void UpdateSvc_t::get_update_info(const char* host, uint16_t port, int ctype, const char* version,
                                  const char* os, callback_m* done) {
    impl_->get_update_info(host, port, ctype, version, os, done);
}

void UpdateSvc_t::set_timing(const update_timing_t& timing) {
    impl_->set_timing(timing);
}

namespace {

template <class T>
struct _bio_binder_updatesvc_ {
    static void get_update_info(void* obj, const char* host, uint16_t port, int ctype,
                                const char* version, const char* os, callback_m* done) {
        static_cast<T*>(obj)->get_update_info(host, port, ctype, version, os, done);
    }
};

class_record_t<updatesvc_vtbl_t> g_updatesvc_record;

}  // namespace

vtbl_m* fill_updatesvc_tables() {
    updatesvc_vtbl_t& t = g_updatesvc_record.intf;
    vtbl_header_init(t.hdr, updatesvc_r::k_uid);
    t.get_update_info = &_bio_binder_updatesvc_<UpdateSvc_t>::get_update_info;
    // The object table is filled only after the interface header and slot are set.
    fill_object_table<UpdateSvc_t>(g_updatesvc_record);
    return &t.hdr;
}
