// The frame record: its exact layout, the head taken from a version-2 body or
// built for a version-1 one, the audio frame type by size, empty and short
// bodies, the block built per version-1 frame, and the talk body.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "bas/buffer.h"
#include "bas/times.h"
#include "device_proxy/frame_package.h"
#include "device_proxy/playback_command.h"
#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/real_time_video_command.h"

namespace {

using header_t = net::net_port_header_t;

// A buffer over the bytes of text, which the test keeps alive.
retained<buffer*> over(const std::string& text) {
    // The buffer refers to the string's own bytes, so the string must outlive every use of the
    // returned handle.
    buffer* b = buffer::create();
    b->append_ptr(const_cast<char*>(text.data()), static_cast<int>(text.size()));
    // The retained handle takes its own reference before the one from create is dropped, which
    // leaves the returned handle as the only holder.
    retained<buffer*> held(b);
    b->release();
    return held;
}

// Lays out a 16-byte frame head in host byte order, as the first 16 bytes of the record are laid
// out: channel at 0, source at 2, stream at 4, frame type at 6 and a 64-bit time at 8;
// head_bytes(2, 1, 0, 1, 1000) gives channel 2, source 1, stream 0, type 1, time 1000.
std::string head_bytes(uint16_t channel, uint16_t source, uint16_t stream, uint16_t type,
                       uint64_t time) {
    std::string out(16, '\0');
    std::memcpy(&out[0], &channel, 2);
    std::memcpy(&out[2], &source, 2);
    std::memcpy(&out[4], &stream, 2);
    std::memcpy(&out[6], &type, 2);
    std::memcpy(&out[8], &time, 8);
    return out;
}

// The record is packed: length sits at 16 and the data pointer at 20, so 20 + 8 gives the 28
// bytes, which holds only with 8-byte pointers, hence the last check.
TEST(FrameRecord, LayoutIsTheApplicationsRecord) {
    EXPECT_EQ(sizeof(PROTO_FRAME_DATA_), 28u);
    EXPECT_EQ(offsetof(PROTO_FRAME_DATA_, source), 2u);
    EXPECT_EQ(offsetof(PROTO_FRAME_DATA_, stream_type), 4u);
    EXPECT_EQ(offsetof(PROTO_FRAME_DATA_, length), 16u);
    EXPECT_EQ(offsetof(PROTO_FRAME_DATA_, data), 20u);
    EXPECT_EQ(sizeof(void*), 8u);
}

// A nonzero fourth header field selects the version-2 path, where the body already begins with a
// head; the second field here, 516, is 16 head bytes plus 500 media bytes.
TEST(FrameRecord, Version2TakesTheHeadAsItIsAndCopiesNothing) {
    const std::string body = head_bytes(2, 1, 0, 1, 1000) + std::string(500, 'x');
    const retained<buffer*> b = over(body);
    PROTO_FRAME_DATA_ r;
    frame_block_t block;
    // Filled with 9s so that any value leaking from the passed head into the record would show.
    const frame_head_t ignored{9, 9, 9};
    ASSERT_EQ(package_frame(header_t{0x0102, 516, 0, 7}, b.get(), ignored, false, r, block),
              frame_fill::filled);
    // Every head value is read from the body's first 16 bytes, as written by head_bytes(2, 1, 0,
    // 1, 1000).
    EXPECT_EQ(+r.channel, 2);
    EXPECT_EQ(+r.source, 1);
    EXPECT_EQ(+r.stream_type, 0);
    EXPECT_EQ(+r.frame_type, 1);
    EXPECT_EQ(+r.time, 1000u);
    // The length counts the whole body, head included, and the data points into the test's own
    // string: no block is made and nothing is copied.
    EXPECT_EQ(+r.length, 516u);
    EXPECT_EQ(+r.data, static_cast<const void*>(body.data()));
    EXPECT_EQ(block.get(), nullptr);
}

TEST(FrameRecord, Version1BuildsTheHeadInFrontOfACopy) {
    // A count of live frame blocks, taken so the test can see one appear per frame and go away
    // with it.
    const int64_t blocks = frame_blocks_alive();
    const std::string media(1000, 'm');
    const retained<buffer*> b = over(media);
    struct row {
        const char* who;
        frame_head_t head;
    };
    for (const row& w : {row{"video", {3, k_frame_source_live_video, 1}},
                         row{"playback", {3, k_frame_source_playback, 1}}}) {
        SCOPED_TRACE(w.who);
        PROTO_FRAME_DATA_ r;
        frame_block_t block;
        // The version-1 head gets the current system time, so it is checked to lie between
        // readings taken before and after the call.
        const uint64_t before = times_r::get_sys_millseconds();
        ASSERT_EQ(package_frame(header_t{0x0102, 1000, 1, 0}, b.get(), w.head, false, r, block),
                  frame_fill::filled);
        EXPECT_EQ(+r.channel, 3);
        EXPECT_EQ(+r.source, w.head.source);
        EXPECT_EQ(+r.stream_type, 1);
        EXPECT_EQ(+r.frame_type, 1);  // the status word
        EXPECT_GE(+r.time, before);
        EXPECT_LE(+r.time, times_r::get_sys_millseconds());
        // 1016 is the 16-byte head built here followed by the 1000 media bytes copied after it.
        ASSERT_EQ(+r.length, 1016u);
        ASSERT_EQ(+r.data, static_cast<void*>(block.get()));
        // The block's first 16 bytes match the record's own first 16 bytes, so the head in front
        // of the media is the record's head.
        EXPECT_EQ(std::memcmp(r.data, &r, 16), 0);
        EXPECT_EQ(std::memcmp(static_cast<char*>(r.data) + 16, media.data(), 1000), 0);
        EXPECT_EQ(frame_blocks_alive(), blocks + 1);
    }
    EXPECT_EQ(frame_blocks_alive(), blocks);  // one block per frame, freed with it
}

TEST(FrameRecord, EmptyAndShortBodies) {
    const std::string short_body(10, 's');
    struct row {
        const char* what;
        uint32_t serial;
        bool head_when_empty;
        const std::string* body;
        frame_fill fill;
        uint32_t length;
    };
    // The second header field is 0 in every row, yet the version-1 short body still comes out at
    // 26 bytes (16 + 10), so here the length does not come from that field.
    const row rows[] = {
        {"empty live, v1", 0, false, nullptr, frame_fill::filled, 0},
        {"empty live, v2", 5, false, nullptr, frame_fill::filled, 0},
        {"empty playback, v1: the head alone", 0, true, nullptr, frame_fill::filled, 16},
        {"empty playback, v2: as the end of the file", 5, true, nullptr, frame_fill::filled, 0},
        // Read as a head it would be over-read; as zeros it would end a file.
        {"v2 body shorter than a head", 5, true, &short_body, frame_fill::dropped, 0},
        {"v1 short body: media only", 0, false, &short_body, frame_fill::filled, 26},
    };
    const int64_t blocks = frame_blocks_alive();
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        // Rows without a body pass an empty handle, so package_frame sees a null buffer.
        const retained<buffer*> b = w.body ? over(*w.body) : retained<buffer*>();
        PROTO_FRAME_DATA_ r;
        // Fills the record with 0xAB so that the rows expecting a zero record prove the call
        // cleared it rather than leaving it untouched.
        std::memset(&r, 0xAB, sizeof(r));
        frame_block_t block;
        EXPECT_EQ(package_frame(header_t{0x0703, 0, 0, w.serial}, b.get(), {1, 3, 1},
                                w.head_when_empty, r, block),
                  w.fill);
        EXPECT_EQ(+r.length, w.length);
        // The dropped row has length 0 too, so it must also leave a wholly zero record and no
        // block.
        if (w.length == 0) {
            const PROTO_FRAME_DATA_ zero{};
            EXPECT_EQ(std::memcmp(&r, &zero, sizeof(r)), 0);
            EXPECT_EQ(block.get(), nullptr);
        }
    }
    // Only the version-1 rows with a head make blocks, and each is freed when its frame_block_t
    // leaves the loop body.
    EXPECT_EQ(frame_blocks_alive(), blocks);
}

TEST(FrameRecord, CommandsFillTheirHeads) {
    const std::string media(100, 'm');
    const retained<buffer*> b = over(media);
    PROTO_FRAME_DATA_ r;
    frame_block_t block;

    // The request gives channel 4 and stream type 1; the command puts source 1 for live video.
    auto* video = mem_create_object<real_time_video_command_t>(
        PROTO_OPEN_RTV_REQ_{4, 1, 0}, real_time_video_command_t::open_cb_t(),
        real_time_video_command_t::frame_cb_t());
    // The third header field 0x10000 is the status word, and only its low 16 bits, here 0, become
    // the frame type.
    video->package_frame(header_t{0x0102, 100, 0x10000, 0}, b.get(), r, block);
    EXPECT_EQ(+r.channel, 4);
    EXPECT_EQ(+r.source, 1);
    EXPECT_EQ(+r.stream_type, 1);
    EXPECT_EQ(+r.frame_type, 0);  // the low 16 bits of the status word
    video->release();

    PROTO_PLAYBACK_REQ_ request{};
    request.Channel = 6;
    auto* playback = mem_create_object<playback_command_t>(request, playback_command_t::open_cb_t(),
                                                           playback_command_t::frame_cb_t());
    // The playback command takes its channel from request.Channel and puts source 3; a zero fourth
    // field means version 1, so the length is 16 + 100.
    playback->package_frame(header_t{0x0703, 100, 1, 0}, b.get(), r, block);
    EXPECT_EQ(+r.channel, 6);
    EXPECT_EQ(+r.source, 3);
    EXPECT_EQ(+r.stream_type, 1);
    EXPECT_EQ(+r.length, 116u);
    playback->close();
    playback->release();
}

TEST(FrameRecord, AudioFrameTypeBySize) {
    auto* audio = mem_create_object<real_time_audio_command_t>(
        PROTO_OPEN_RTA_REQ_{2}, real_time_audio_command_t::open_cb_t(),
        real_time_audio_command_t::frame_cb_t());
    struct row {
        uint32_t serial;
        std::size_t body;
        uint32_t length;
        uint16_t type;
    };
    // In version 1 the rows for 160 and 320 media bytes get type 5 and those for 161 and 200 get
    // 6; in version 2 the body length includes the head, so 176 means 160 media bytes and 177
    // means 161.
    const row rows[] = {
        {0, 160, 176, 5}, {0, 320, 336, 5}, {0, 161, 177, 6},
        {0, 200, 216, 6}, {9, 176, 176, 5},  // version 2: the head is in the body, whatever it says
        {9, 177, 177, 6},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.body);
        std::string body(w.body, '\xd5');
        // For version 2 the body begins with a head of channel 2, source 4, stream 0, frame type 9
        // and time 5.
        if (w.serial) body.replace(0, 16, head_bytes(2, 4, 0, 9, 5));
        const retained<buffer*> b = over(body);
        PROTO_FRAME_DATA_ r;
        frame_block_t block;
        ASSERT_EQ(audio->package_frame(header_t{0x0202, 0, 3, w.serial}, b.get(), r, block),
                  frame_fill::filled);
        EXPECT_EQ(+r.length, w.length);
        EXPECT_EQ(+r.frame_type, w.type);
        EXPECT_EQ(+r.source, 4);
        // The head at the data keeps what the device or the status said.
        uint16_t in_head = 0;
        // Bytes 6 and 7 of the data are the head's frame type: the device's 9 for version 2, or
        // the status word 3 for version 1, while the record's own frame type comes from the size.
        std::memcpy(&in_head, static_cast<char*>(r.data) + 6, 2);
        EXPECT_EQ(in_head, w.serial ? 9 : 3);
    }
    audio->release();
}

TEST(FrameRecord, TalkBodyWithAndWithoutTheHead) {
    const std::string media(320, 'a');
    PROTO_FRAME_DATA_ frame{};
    frame.channel = 1;
    frame.frame_type = 5;
    frame.data = const_cast<char*>(media.data());
    frame.length = 320;
    for (bool with_head : {true, false}) {
        SCOPED_TRACE(with_head);
        // The body is built from the record, with a copy of its first 16 bytes in front when
        // with_head is set.
        const retained<buffer*> b = talk_frame_body(frame, with_head);
        ASSERT_NE(b.get(), nullptr);
        ASSERT_EQ(b->total_length(), with_head ? 336 : 320);
        void* data = nullptr;
        int length = 0;
        // Reading at offset 0 gives one piece, and the next line checks that this piece is the
        // whole body.
        buffer_iterator(b.get(), 0).peek_data(&data, &length);
        ASSERT_EQ(length, b->total_length());
        const char* bytes = static_cast<const char*>(data);
        if (with_head) {
            EXPECT_EQ(std::memcmp(bytes, &frame, 16), 0);
        }
        EXPECT_EQ(std::string(bytes + (with_head ? 16 : 0), 320), media);
        // The body is a copy of the media, not a view of the caller's bytes.
        EXPECT_NE(static_cast<const void*>(bytes), static_cast<const void*>(media.data()));
    }
    // A zero length and a null data pointer each give no body.
    frame.length = 0;
    EXPECT_EQ(talk_frame_body(frame, true).get(), nullptr);
    frame.length = 320;
    frame.data = nullptr;
    EXPECT_EQ(talk_frame_body(frame, false).get(), nullptr);
}

}  // namespace
