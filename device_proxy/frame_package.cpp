/*
 * Packs media message bodies into PROTO_FRAME_DATA_ records, sets audio frame types and builds
 * talk bodies. Blocks that package_frame allocates are counted from new_block until
 * frame_block_free frees them, and frame_blocks_alive reads that count.
 */
#include "device_proxy/frame_package.h"

#include <atomic>
#include <cstring>

#include "bas/times.h"
#include "net/protocol_codes.h"

namespace {

// Blocks allocated by new_block and not yet freed by frame_block_free.
std::atomic<int64_t> g_blocks_alive{0};

unsigned char* new_block(uint32_t size) {
    g_blocks_alive.fetch_add(1, std::memory_order_relaxed);
    return static_cast<unsigned char*>(mem_malloc(size));
}

}  // namespace

void frame_block_free::operator()(unsigned char* p) const {
    if (!p) return;
    mem_free(p);
    g_blocks_alive.fetch_sub(1, std::memory_order_relaxed);
}

int64_t frame_blocks_alive() {
    return g_blocks_alive.load();
}

frame_fill package_frame(const net::net_port_header_t& header, buffer* body,
                         const frame_head_t& head, bool head_when_empty, PROTO_FRAME_DATA_& record,
                         frame_block_t& block) {
    std::memset(&record, 0, sizeof(record));
    block.reset();
    // The body as the port delivers it: one run of bytes.
    void* data = nullptr;
    int run = 0;
    if (body && body->total_length() > 0) buffer_iterator(body, 0).peek_data(&data, &run);
    const uint32_t length = data && run > 0 ? static_cast<uint32_t>(run) : 0;

    // A nonzero serial means the body already starts with the media head: the head is copied into
    // record, data points into the body itself and block stays empty, so the record is usable only
    // while body lives.
    if (header.serial != 0) {
        if (length == 0) return frame_fill::filled;
        if (length < k_media_head_size) return frame_fill::dropped;
        std::memcpy(&record, data, k_media_head_size);
        record.length = length;
        record.data = data;
        return frame_fill::filled;
    }
    // With a zero serial an empty body gives a zeroed record, unless head_when_empty asks for a
    // head-only block.
    if (length == 0 && !head_when_empty) return frame_fill::filled;

    record.channel = head.channel;
    record.source = head.source;
    record.stream_type = head.stream_type;
    // Example: status 0x00020001 gives frame type 0x0001.
    record.frame_type = static_cast<uint16_t>(header.status & 0xFFFFu);
    record.time = times_r::get_sys_millseconds();
    // Example: a 100-byte body gives a block, and a length, of 100 + k_media_head_size bytes.
    record.length = length + k_media_head_size;
    block.reset(new_block(record.length));
    std::memcpy(block.get(), &record, k_media_head_size);
    if (length) std::memcpy(block.get() + k_media_head_size, data, length);
    record.data = block.get();
    return frame_fill::filled;
}

// Voice when the length equals any of k_audio_voice_frame_sizes; every other length is other.
void set_audio_frame_type(PROTO_FRAME_DATA_& record) {
    bool voice = false;
    for (uint32_t size : k_audio_voice_frame_sizes) voice = voice || record.length == size;
    record.frame_type = voice ? k_audio_frame_type_voice : k_audio_frame_type_other;
}

// An empty frame gives an empty buffer. With with_head the first k_media_head_size bytes of the
// frame record go before the data, so 320 data bytes make a body of 320 + k_media_head_size. The
// copy is owned by the returned buffer.
retained<buffer*> talk_frame_body(const PROTO_FRAME_DATA_& frame, bool with_head) {
    void* const data = frame.data;
    const uint32_t size = frame.length;
    if (!data || size == 0) return retained<buffer*>();
    const uint32_t head = with_head ? k_media_head_size : 0;
    // A frame larger than any message may carry is not sent: the device
    // would take its header for a broken one and drop the connection.
    if (size > net::k_max_body_length - head) return retained<buffer*>();
    auto* bytes = static_cast<unsigned char*>(mem_malloc(size + head));
    if (head) std::memcpy(bytes, &frame, head);
    std::memcpy(bytes + head, data, size);
    buffer* b = buffer::create_pointer_wrapper(bytes, static_cast<int>(size + head));
    retained<buffer*> held(b);
    b->release();
    return held;
}
