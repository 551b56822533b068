/*
 * Turns record-search replies into records and runs the record-search command. parse_record_query
 * reads Channel, a clamped TotalCount and MonReasult, then allocates one zeroed entry per counted
 * file and fills each from the FileInfo1…FileInfoN elements. The constructor encodes the request
 * and registers a reply callback that holds a reference to the command. Replies reach
 * f_parse_response, which treats any non-zero status or a foreign command code as a failure.
 * i_complete answers once, closes the command and drops the creation reference.
 */
#include "device_proxy/record_query_command.h"

#include <cstdio>

#include "bas/mem.h"
#include "device_proxy/command_text.h"
#include "device_proxy/session_errors.h"
#include "net/protocol_codes.h"

namespace {

using header_t = net::net_port_header_t;

// The element's integer: -1 when it has no text, 0 when it is absent.
int32_t root_int(CXml& xml, const char* name) {
    return device_text::at_root_child(xml, name) ? xml.get_int(-1) : 0;
}

uint32_t file_count(int32_t total) {
    // Zero, negative or missing counts give no files. Examples: -1 → 0, 25000 → 10000, 37 → 37.
    if (total <= 0) return 0;
    return static_cast<uint32_t>(total) > k_max_record_files ? k_max_record_files
                                                             : static_cast<uint32_t>(total);
}

}  // namespace

PROTO_PLAYBACK_QUERY_RESP_ parse_record_query(CXml& xml, const char* text) {
    PROTO_PLAYBACK_QUERY_RESP_ out;
    // A default record is all zero, so a failed decode returns no files and TotalCount 0.
    if (!text || xml.decode(text) != 0) return out;
    out.Channel = root_int(xml, "Channel");
    const uint32_t count = file_count(root_int(xml, "TotalCount"));
    if (device_text::at_root_child(xml, "MonReasult"))
        device_text::take_text(out.MonReasult, xml.get_string());
    // With no files the array is never allocated and files stays null.
    if (count == 0) return out;
    out.files = static_cast<PROTO_RECORD_FILE_**>(
        mem_zalloc(static_cast<uint32_t>(sizeof(PROTO_RECORD_FILE_*) * count)));
    // TotalCount is set only together with the array, so clear frees exactly the entries allocated
    // here.
    out.TotalCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        // Every entry is allocated even when its element is missing, so each of the count slots is
        // non-null and freeable.
        auto* f = static_cast<PROTO_RECORD_FILE_*>(mem_zalloc(sizeof(PROTO_RECORD_FILE_)));
        out.files[i] = f;
        char name[24];
        // Numbering starts at 1: i = 0 looks up "FileInfo1". The 24 bytes fit "FileInfo" and any
        // 32-bit index.
        std::snprintf(name, sizeof(name), "FileInfo%u", i + 1);
        if (!device_text::at_root_child(xml, name)) continue;
        device_text::take_text(f->StartTime, xml.get_attribute("StartTime"));
        device_text::take_text(f->EndTime, xml.get_attribute("EndTime"));
        device_text::take_text(f->FileName, xml.get_attribute("FileName"));
        // A file element without RecordType reads as -1, not 0.
        f->RecordType = xml.get_attribute_int("RecordType", -1);
    }
    return out;
}

record_query_commant_t::record_query_commant_t(const PROTO_PLAYBACK_QUERY_REQ_& request,
                                               const reply_cb_t& reply)
    : reply_cb_(reply) {
    device_text::new_message(xml_);
    device_text::add_child(xml_, "Channel", request.Channel);
    device_text::add_child(xml_, "RecordType", request.RecordType);
    // Text fields go through field_text rather than being passed as raw char arrays.
    device_text::add_child(xml_, "StartTime", device_text::field_text(request.StartTime).c_str());
    device_text::add_child(xml_, "EndTime", device_text::field_text(request.EndTime).c_str());
    device_text::add_child(xml_, "SearchMode", request.SearchMode);
    device_text::add_child(xml_, "SearchTime", device_text::field_text(request.SearchTime).c_str());
    uint32_t length = 0;
    body = device_text::encode_body(xml_, &length);
    header = header_t{k_cmd_record_query, length, 0, 0};
    // The callback holds its own reference, so the command stays alive while a reply can still
    // arrive.
    const retained<record_query_commant_t*> self(this);
    set_reply_callback(message_cb(
        [self](header_t h, retained<buffer*> b) { self.get()->f_parse_response(h, b); }));
}

void record_query_commant_t::f_parse_response(const header_t& header,
                                              const retained<buffer*>& body) {
    // A failing status wins over the command code and the body.
    if (header.status != 0) {
        f_parse_error(static_cast<int>(header.status));
        return;
    }
    if (net::code_of(header.command) != k_cmd_record_query) {
        // Not an answer to the search, yet the caller is waiting for one.
        f_parse_error(static_cast<int>(k_err_unexpected_reply));
        return;
    }
    PROTO_PLAYBACK_QUERY_RESP_ record;
    // An empty body with status 0 still succeeds, with an all-zero record.
    if (body.get() && body->total_length() > 0)
        record = parse_record_query(xml_, device_text::body_text(body.get()).c_str());
    i_complete(record, 0);
}

void record_query_commant_t::f_parse_error(int code) {
    i_complete(PROTO_PLAYBACK_QUERY_RESP_(), code);
}

void record_query_commant_t::i_complete(const PROTO_PLAYBACK_QUERY_RESP_& record, int code) {
    // Only the first of any replies or errors answers; later calls return here.
    if (ended_) return;
    ended_ = true;
    // Keeps the command alive through close() and the final release() below.
    const retained<record_query_commant_t*> hold(this);
    // Moved out before close(), so the caller is answered only here, once.
    const reply_cb_t reply = std::move(reply_cb_);
    close();
    reply.emit(record, code);
    // The creation reference, given up after the single answer.
    release();
}
