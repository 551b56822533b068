// Frame records are filled from stream messages the camera sends: whatever
// the body's length (empty, shorter than a media head, or any size) and the
// header's serial and status, a record must describe bytes that lie wholly in
// the body or in the block built for it, nothing may be read past the body,
// and every block must be freed once its frame is delivered. The same input
// also drives a shared live stream's fan-out and a talk body.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bas/buffer.h"
#include "bas/mem.h"
#include "device_proxy/frame_package.h"
#include "device_proxy/playback_command.h"
#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/real_time_video_command.h"

namespace {

using header_t = net::net_port_header_t;

struct input_t {
    uint32_t serial = 0;
    uint32_t status = 0;
    const uint8_t* body = nullptr;
    size_t size = 0;
};

// First 8 bytes: serial and status; the rest is the body. The body lives
// in a block of its own, so a read past it is caught.
input_t split(const uint8_t* data, size_t size) {
    input_t in;
    if (size >= 4) std::memcpy(&in.serial, data, 4);
    if (size >= 8) std::memcpy(&in.status, data + 4, 4);
    if (size > 8) {
        in.body = data + 8;
        in.size = size - 8;
    }
    return in;
}

void check(const PROTO_FRAME_DATA_& r, frame_fill fill, const input_t& in, const void* body,
           const frame_block_t& block, bool head_when_empty) {
    if (fill == frame_fill::dropped) {
        if (in.serial == 0 || in.size == 0 || in.size >= k_media_head_size) __builtin_trap();
        return;
    }
    if (r.length == 0) {
        if (r.data != nullptr || block) __builtin_trap();
        if (in.size != 0 && !(in.serial == 0 && head_when_empty)) __builtin_trap();
        return;
    }
    const auto* d = static_cast<const uint8_t*>(r.data);
    if (in.serial != 0) {
        if (d != body || r.length != in.size || block) __builtin_trap();
        if (std::memcmp(&r, body, k_media_head_size) != 0) __builtin_trap();
    } else {
        if (d != block.get() || r.length != in.size + k_media_head_size) __builtin_trap();
        if (in.size && std::memcmp(d + k_media_head_size, body, in.size) != 0) __builtin_trap();
    }
    // Touch every byte the record names.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < r.length; ++i) sum = static_cast<uint8_t>(sum + d[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const input_t in = split(data, size);
    const int64_t blocks = frame_blocks_alive();
    std::vector<uint8_t> copy(in.body, in.body + in.size);
    buffer* b = buffer::create();
    if (in.size) b->append_ptr(copy.data(), static_cast<int>(in.size));
    const retained<buffer*> body(b);
    b->release();
    const header_t h{0x0102, static_cast<uint32_t>(in.size), in.status, in.serial};

    for (bool head_when_empty : {false, true}) {
        PROTO_FRAME_DATA_ r;
        frame_block_t block;
        const frame_fill fill =
            package_frame(h, body.get(), frame_head_t{1, 1, 0}, head_when_empty, r, block);
        check(r, fill, in, copy.data(), block, head_when_empty);
    }
    {
        auto* audio = mem_create_object<real_time_audio_command_t>(
            PROTO_OPEN_RTA_REQ_{1}, real_time_audio_command_t::open_cb_t(),
            real_time_audio_command_t::frame_cb_t());
        PROTO_FRAME_DATA_ r;
        frame_block_t block;
        if (audio->package_frame(h, body.get(), r, block) == frame_fill::filled && r.length) {
            const bool voice = r.length == 176 || r.length == 336;
            if (r.frame_type != (voice ? 5 : 6)) __builtin_trap();
        }
        audio->release();
    }

    // A master with two wanting viewers: one record for both, or none.
    auto* master = mem_create_object<real_time_video_command_t>(
        PROTO_OPEN_RTV_REQ_{}, real_time_video_command_t::open_cb_t(),
        real_time_video_command_t::frame_cb_t());
    const PROTO_FRAME_DATA_* seen[2] = {nullptr, nullptr};
    int calls = 0;
    real_time_video_command_t* viewers[2];
    for (int i = 0; i < 2; ++i) {
        viewers[i] = mem_create_object<real_time_video_command_t>(
            PROTO_OPEN_RTV_REQ_{}, real_time_video_command_t::open_cb_t(),
            real_time_video_command_t::frame_cb_t([&seen, &calls, i](PROTO_FRAME_DATA_* f, int) {
                seen[i] = f;
                ++calls;
            }));
        viewers[i]->f_transfer_from(master);
        viewers[i]->request_open(real_time_video_command_t::open_cb_t(), false);
    }
    master->f_transfer_data(h, body);
    if (calls != 0 && (calls != 2 || seen[0] != seen[1])) __builtin_trap();
    for (auto* v : viewers) {
        v->f_transfer_from(nullptr);
        v->close();
        v->release();
    }
    master->release();

    // The same bytes as a talk frame.
    PROTO_FRAME_DATA_ talk{};
    talk.data = copy.data();
    talk.length = static_cast<uint32_t>(in.size);
    const retained<buffer*> up = talk_frame_body(talk, in.serial != 0);
    if (in.size &&
        (!up.get() || up->total_length() != static_cast<int32_t>(in.size + (in.serial ? 16 : 0))))
        __builtin_trap();

    if (frame_blocks_alive() != blocks) __builtin_trap();
    return 0;
}
