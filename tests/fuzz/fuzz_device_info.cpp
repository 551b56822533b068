// Device-information replies come from the camera: any bytes, in any number
// of pieces, must give a record whose texts are terminated inside their
// fields and whose channel array is sized by the clamped count, and the
// command must answer exactly once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bas/buffer.h"
#include "bas/cxml.h"
#include "bas/mem.h"
#include "device_proxy/get_device_info_command.h"

namespace {

template <std::size_t N>
void check_text(const char (&field)[N]) {
    if (::memchr(field, 0, N) == nullptr) __builtin_trap();
}

void check(const PROTO_DEV_INFO_RESP_& r) {
    check_text(r.dev_name);
    check_text(r.dev_type);
    check_text(r.sn);
    const int32_t count = r.channel_count;
    if (count < 0 || count > k_max_device_channels) __builtin_trap();
    if (count > 0 && r.channels == nullptr) __builtin_trap();
    for (int32_t i = 0; i < count; ++i) {
        const PROTO_DEV_CHANNEL_INFO_* c = r.channels[i];
        if (!c) continue;
        check_text(c->video_name);
        check_text(c->channel_name);
        if (c->video_support > 1 || c->audio_support > 1) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        CXml xml;
        const PROTO_DEV_INFO_RESP_ r = parse_device_info(xml, text.c_str());
        check(r);
        const PROTO_DEV_INFO_RESP_ moved(r);
        check(moved);
    }

    // Through the command, the body in pieces split by the first byte.
    int answers = 0;
    bas::callback<void(PROTO_DEV_INFO_RESP_, int)> answer([&answers](PROTO_DEV_INFO_RESP_ r, int) {
        check(r);
        ++answers;
    });
    auto* command = mem_create_object<get_device_info_command_t>(answer);
    // The command gives up its own references once it has answered.
    const retained<get_device_info_command_t*> hold(command);
    buffer* body = buffer::create();
    const size_t step = size ? 1 + data[0] % 97 : 1;
    for (size_t at = 0; at < size; at += step)
        body->append_ptr(const_cast<char*>(text.data() + at),
                         static_cast<int>(std::min(step, size - at)));
    command->deliver(net::net_port_header_t{0x80000502, static_cast<uint32_t>(size), 0, 0},
                     retained<buffer*>(body));
    command->deliver_failure(0x40900102);
    body->release();
    if (answers != 1) __builtin_trap();
    return 0;
}
