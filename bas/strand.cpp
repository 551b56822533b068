#include "bas/strand.h"

#include <boost/asio/post.hpp>

#include "bas/callback.h"

namespace {

std::atomic<long> g_queue_high_water{0};
// Off unless asked for: the count costs every post two contended atomic
// updates, which the event loop's hot path does not pay for a diagnostic.
std::atomic<bool> g_queue_tracking{false};

void note_depth(long depth) {
    long seen = g_queue_high_water.load(std::memory_order_relaxed);
    while (depth > seen &&
           !g_queue_high_water.compare_exchange_weak(seen, depth, std::memory_order_relaxed)) {
    }
}

}  // namespace

long strand_queue_high_water() {
    return g_queue_high_water.load(std::memory_order_relaxed);
}

void strand_queue_high_water_reset() {
    g_queue_high_water.store(0, std::memory_order_relaxed);
}

void strand_queue_tracking(bool on) {
    g_queue_tracking.store(on, std::memory_order_relaxed);
}

asio_strand_t::asio_strand_t()
    : svc_(asio_svc_get()), strand_(svc_->svc()), depth_(std::make_shared<std::atomic<long>>(0)) {
    svc_->inc_strand();
}

asio_strand_t::~asio_strand_t() {
    svc_->dec_strand();
}

void asio_strand_t::post(callback_m* done) {
    // The queued copy holds its own reference on the block until it has run.
    bas::callback<void()> wrapper(done);
    if (!g_queue_tracking.load(std::memory_order_relaxed)) {
        boost::asio::post(strand_, [wrapper] { wrapper.i_call(); });
        return;
    }
    // Each post decides once, so a switch while work is queued keeps the
    // count balanced.
    note_depth(depth_->fetch_add(1, std::memory_order_relaxed) + 1);
    boost::asio::post(strand_, [wrapper, depth = depth_] {
        wrapper.i_call();
        depth->fetch_sub(1, std::memory_order_relaxed);
    });
}

void asio_strand_t::set_threads_count(int n) {
    asio_svc_get()->run(n);
}

void asio_strand_t::stop_service() {
    asio_svc_stop_service(-1);
}

bool stop_service_within(int limit_ms) {
    return asio_svc_stop_service(limit_ms);
}

namespace {

template <class T>
struct _bio_binder_strand_ {
    static void post(void* obj, callback_m* done) { static_cast<T*>(obj)->post(done); }
    static void set_threads_count(int n) { T::set_threads_count(n); }
    static void stop_service() { T::stop_service(); }
};

class_record_t<strand_vtbl_t> g_strand_record;

}  // namespace

vtbl_m* fill_strand_tables() {
    vtbl_header_init(g_strand_record.intf.hdr, strand_r::k_uid);
    g_strand_record.intf.post = &_bio_binder_strand_<asio_strand_t>::post;
    g_strand_record.intf.set_threads_count = &_bio_binder_strand_<asio_strand_t>::set_threads_count;
    g_strand_record.intf.stop_service = &_bio_binder_strand_<asio_strand_t>::stop_service;
    fill_object_table<asio_strand_t>(g_strand_record);
    return &g_strand_record.intf.hdr;
}

void register_strand() {
    // Filling the record twice would rewrite tables that clients already use.
    static vtbl_m* first = fill_strand_tables();
    class_registry_register(first);
}

namespace {
const int g_strand_registered = _autorun_help_get_result_(&register_strand);
}
