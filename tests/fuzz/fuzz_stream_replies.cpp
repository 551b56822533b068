// The XML replies of live video and audio, alarm areas, record search and
// remote playback come from the camera: any bytes, in any number of pieces,
// must give records whose texts end inside their fields and whose arrays are
// sized by the bounded counts (sensors by the elements present, files by the
// fixed limit), and each one-shot command must answer exactly once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bas/buffer.h"
#include "bas/cxml.h"
#include "bas/mem.h"
#include "device_proxy/alarm_commands.h"
#include "device_proxy/playback_command.h"
#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/real_time_video_command.h"
#include "device_proxy/record_query_command.h"

namespace {

using header_t = net::net_port_header_t;

template <std::size_t N>
void check_text(const char (&field)[N]) {
    if (::memchr(field, 0, N) == nullptr) __builtin_trap();
}

void check(const PROTO_AREA_INFO_RESP_& r) {
    check_text(r.Sn);
    check_text(r.DevName);
    if ((r.area_count == 0) != (r.areas == nullptr)) __builtin_trap();
    for (uint32_t i = 0; i < r.area_count; ++i) {
        const PROTO_AREA_ITEM_* a = r.areas[i];
        if (!a) __builtin_trap();  // every counted area is read
        check_text(a->AreaName);
        if ((a->SensorNum == 0) != (a->sensors == nullptr)) __builtin_trap();
        // Never more entries than Sensor elements, so every one is read.
        for (uint32_t s = 0; s < a->SensorNum; ++s)
            if (!a->sensors[s]) __builtin_trap();
    }
}

void check(const PROTO_PLAYBACK_QUERY_RESP_& r) {
    check_text(r.MonReasult);
    if (r.TotalCount > k_max_record_files || r.next_index != 0) __builtin_trap();
    if ((r.TotalCount == 0) != (r.files == nullptr)) __builtin_trap();
    for (uint32_t i = 0; i < r.TotalCount; ++i) {
        const PROTO_RECORD_FILE_* f = r.files[i];
        if (!f) __builtin_trap();
        check_text(f->StartTime);
        check_text(f->EndTime);
        check_text(f->FileName);
    }
}

// The body in pieces whose size the first byte chooses.
retained<buffer*> pieces(const std::string& text, const uint8_t* data, size_t size) {
    buffer* body = buffer::create();
    const size_t step = size ? 1 + data[0] % 97 : 1;
    for (size_t at = 0; at < size; at += step)
        body->append_ptr(const_cast<char*>(text.data() + at),
                         static_cast<int>(std::min(step, size - at)));
    retained<buffer*> held(body);
    body->release();
    return held;
}

// Delivers the reply and then a failure: exactly one answer.
template <class C>
void deliver_twice(C* command, uint32_t code, const retained<buffer*>& body, size_t size) {
    const retained<C*> hold(command);
    command->deliver(header_t{0x80000000u | code, static_cast<uint32_t>(size), 0, 0}, body);
    command->deliver_failure(0x40900102);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)real_time_video_command_t::parse_xml(text.c_str());
    (void)real_time_audio_command_t::parse_xml(text.c_str());
    {
        CXml xml;
        (void)playback_command_t::parse_xml(xml, text.c_str());
        const PROTO_AREA_INFO_RESP_ areas = parse_area_info(xml, text.c_str());
        check(areas);
        const PROTO_AREA_INFO_RESP_ moved(areas);
        check(moved);
        const PROTO_PLAYBACK_QUERY_RESP_ files = parse_record_query(xml, text.c_str());
        check(files);
        const PROTO_PLAYBACK_QUERY_RESP_ taken(files);
        check(taken);
    }

    const retained<buffer*> body = pieces(text, data, size);
    int answers = 0;
    deliver_twice(
        mem_create_object<get_area_info_command_t>(bas::callback<void(PROTO_AREA_INFO_RESP_, int)>(
            [&answers](PROTO_AREA_INFO_RESP_ r, int) {
                check(r);
                ++answers;
            })),
        k_cmd_area_info, body, size);
    deliver_twice(
        mem_create_object<record_query_commant_t>(
            PROTO_PLAYBACK_QUERY_REQ_{}, bas::callback<void(PROTO_PLAYBACK_QUERY_RESP_, int)>(
                                             [&answers](PROTO_PLAYBACK_QUERY_RESP_ r, int) {
                                                 check(r);
                                                 ++answers;
                                             })),
        k_cmd_record_query, body, size);
    if (answers != 2) __builtin_trap();

    // The playback's open reply, answered once and the command left open.
    int opened = 0;
    auto* playback = mem_create_object<playback_command_t>(
        PROTO_PLAYBACK_REQ_{},
        bas::callback<void(PROTO_PLAYBACK_RESP_, int)>(
            [&opened](PROTO_PLAYBACK_RESP_, int) { ++opened; }),
        playback_command_t::frame_cb_t());
    playback->deliver(header_t{0x80000702, static_cast<uint32_t>(size), 0, 1}, body);
    playback->deliver(header_t{0x80000702, static_cast<uint32_t>(size), 0, 1}, body);
    if (opened != 1 || !playback->alive()) __builtin_trap();
    playback->close();
    playback->release();
    return 0;
}
