// The record search: the device's whole answer kept in a handle and read
// entry by entry.

#include <cstring>
#include <mutex>

#include "bas/bio_base.h"
#include "device_proxy/pu_proxy.h"
#include "device_proxy/record_query_resp.h"
#include "sdk/bounded_text.h"
#include "sdk/holders.h"
#include "sdk/sdk_codes.h"
#include "sdk/sdk_playback.h"
#include "sdk/sdk_waiter.h"

namespace {

// The kept answer, which owns its entries, and the lock that keeps readers
// of the read position apart.
class record_query_result_t : public bio_base_t<record_query_result_t> {
public:
    explicit record_query_result_t(const PROTO_PLAYBACK_QUERY_RESP_& reply) {
        reply_ = reply;  // takes the entries over from the waiter's copy
    }

    // The lock makes each read and advance of next_index one step, so two threads never get the
    // same entry. With TotalCount 3, the fourth call finds at == 3 and answers SDK_ERR_NO_MORE. A
    // null files array or a null entry also ends the reading.
    int next(_RECORD_FILE_INFO* info) {
        std::lock_guard<std::mutex> g(lock_);
        const uint32_t at = reply_.next_index;
        PROTO_RECORD_FILE_** const files = reply_.files;
        if (at >= reply_.TotalCount || !files || !files[at]) return SDK_ERR_NO_MORE;
        const PROTO_RECORD_FILE_& f = *files[at];
        sdk::put_text(info->start_time, f.StartTime);
        sdk::put_text(info->end_time, f.EndTime);
        sdk::put_text(info->file_name, f.FileName);
        info->record_type = f.RecordType;
        // The position moves on only after the entry has been copied out.
        reply_.next_index = at + 1;
        return SDK_OK;
    }

private:
    std::mutex lock_;
    PROTO_PLAYBACK_QUERY_RESP_ reply_;
};

}  // namespace

// Sends one search and waits for the whole answer. The entries then stay in the handle until the
// query is closed.
int sdk_record_query(sdk_device_handle device, const _RECORD_QUERY_PARAM* param,
                     sdk_record_query_handle* out) {
    if (!device || !param || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const retained<pu_proxy_t*> session = device->hold<pu_proxy_t*>();
    if (!held(session)) return SDK_ERR_NO_OBJECT;
    PROTO_PLAYBACK_QUERY_REQ_ request;
    // Zeroing gives every unset byte of the request, such as the tails of the text fields, the
    // value 0.
    std::memset(&request, 0, sizeof request);
    request.Channel = param->channel;
    request.RecordType = param->record_type;
    request.SearchMode = param->search_mode;
    sdk::put_text(request.StartTime, param->start_time);
    sdk::put_text(request.EndTime, param->end_time);
    sdk::put_text(request.SearchTime, param->search_time);
    sdk::waiter_t<void(PROTO_PLAYBACK_QUERY_RESP_, int)> w;
    session->remote_record_query(request, w.callback());
    w.wait();
    // On a refusal no handle is created, and *out stays null.
    if (w.v2() != 0) return sdk_masked(w.v2());
    auto* result = mem_create_object<record_query_result_t>(w.v1());
    *out = holder_new<sdk_record_query_holder>(static_cast<void*>(result));
    return SDK_OK;
}

int sdk_record_query_next(sdk_record_query_handle query, _RECORD_FILE_INFO* info) {
    if (!query || !info) return SDK_ERR_PARAM;
    // The held reference keeps the result alive while next runs, even if a close on another thread
    // empties the handle meanwhile.
    const retained<record_query_result_t*> result = query->hold<record_query_result_t*>();
    if (!held(result)) return SDK_ERR_NO_OBJECT;
    return result->next(info);
}

int sdk_record_query_close(sdk_record_query_handle query) {
    if (!query) return SDK_ERR_PARAM;
    // take empties the holder, so a second close answers SDK_ERR_NO_OBJECT. The holder's reference
    // ends with result at the end of this call.
    const retained<record_query_result_t*> result = query->take<record_query_result_t*>();
    return held(result) ? SDK_OK : SDK_ERR_NO_OBJECT;
}
