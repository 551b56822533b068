#pragma once
// Filling the frame record from one received stream message, and the body of
// one talk frame sent upstream.
//
// A version-2 message (serial non-zero) carries its 16-byte media head at the
// start of the body: the record takes the head as it is and points at the
// body, nothing is copied. A version-1 message carries the media alone: the
// command builds the head and places it in front of a copy of the media, in a
// block it frees once the receivers have returned. Either way the record and
// its bytes live only for the delivery.

#include <cstdint>
#include <memory>

#include "bas/buffer.h"
#include "bas/mem.h"
#include "bas/retained.h"
#include "net/net_port_header.h"
#include "utility/frame_data.h"

// Sources a built head names.
inline constexpr uint16_t k_frame_source_live_video = 1;
inline constexpr uint16_t k_frame_source_playback = 3;
inline constexpr uint16_t k_frame_source_live_audio = 4;

// Live audio frames are typed by size, media head included: 160 or 320
// bytes of G.711 (20 or 40 ms) are the voice frames, anything else is not.
inline constexpr uint32_t k_audio_voice_frame_sizes[] = {16 + 160, 16 + 320};
inline constexpr uint16_t k_audio_frame_type_voice = 5;
inline constexpr uint16_t k_audio_frame_type_other = 6;

struct frame_block_free {
    void operator()(unsigned char* p) const;
};
// The block a command built for one version-1 frame.
using frame_block_t = std::unique_ptr<unsigned char, frame_block_free>;

// What a command writes into a head it builds; frame type and time come
// from the message and the clock.
struct frame_head_t {
    uint16_t channel;
    uint16_t source;
    uint16_t stream_type;
};

enum class frame_fill {
    filled,  // the record describes the frame (all zero for a message without a body)
    dropped  // nothing to deliver
};

// Fills record (zeroed first) from a stream message. head_when_empty: a
// version-1 message without a body still yields a record of the head alone
// (remote playback). A version-2 body shorter than the head cannot be read
// and is dropped: padding it would make up a head, and an all-zero record
// means the end of a file to a playback receiver.
frame_fill package_frame(const net::net_port_header_t& header, buffer* body,
                         const frame_head_t& head, bool head_when_empty, PROTO_FRAME_DATA_& record,
                         frame_block_t& block);

// Live audio: the record's frame type by the frame's size; the head at the
// start of the data keeps the device's value.
void set_audio_frame_type(PROTO_FRAME_DATA_& record);

// The body of one talk frame: with the record's own 16-byte head in front
// (version 2) or the media alone (version 1), copied, so the caller may
// reuse its bytes at once. Empty for a frame without data.
retained<buffer*> talk_frame_body(const PROTO_FRAME_DATA_& frame, bool with_head);

// Blocks built for frames and not yet freed, for tests.
int64_t frame_blocks_alive();
