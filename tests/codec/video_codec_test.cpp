/*
 * Tests the H.264 decode of codec_video_r against a plain library decoder, using clips that
 * libx264 makes at run time. It also covers refused arguments, the init, reset and clean
 * lifecycle, parameter sets sent alone, garbage input, pictures that are not 4:2:0, a damaged
 * stream read from a file, the disabled encoder, and the placeholder tables left by class
 * registration. The fixture creates a codec object and a picture object before each test and
 * releases them afterwards. Generated clips are cached in statics so that each size is encoded
 * once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bas/class_record.h"
#include "bitmap/yuv.h"
#include "codec/codec_errors.h"
#include "codec/codec_video.h"
#include "codec/placeholders.h"
#include "codec/registrations.h"
#include "codec/support/h264_clip.h"
#include "support/decoder_reports.h"

namespace {

// The clips are made with the codec library's libx264 encoder, which
// scripts/deps installs: without it these tests would prove nothing, so its
// absence fails them rather than skipping them.
constexpr const char* k_no_encoder = "the codec library has no libx264 encoder (scripts/deps)";

using media_test::bytes;
using media_test::h264_clip;

// A media head with no start code in it, and one whose bytes happen to form
// start codes.
constexpr uint8_t k_plain_head[16] = {0x51, 0x56, 0x01, 0x00, 0x10, 0x27, 0x00, 0x00,
                                      0x88, 0x13, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00};
constexpr uint8_t k_tricky_head[16] = {0x51, 0x56, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84,
                                       0x00, 0x00, 0x00, 0x01, 0x41, 0x9A, 0x00, 0x01};
// A live video head as a camera sends it: channel 0 and source 1 begin it
// with a start code, and its time stamp (0x9A4101 ms) holds another whose
// next bytes read as a slice.
constexpr uint8_t k_live_head[16] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x01, 0x41, 0x9A, 0x00, 0x00, 0x00, 0x00, 0x00};

// Most tests decode into picture_ through codec_ and then inspect the picture's sizes, strides,
// plane pointers and reference count.
class VideoCodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        codec_.x_new_instance();
        picture_.x_new_instance();
    }
    // Releases the two objects in the reverse of the order SetUp created them.
    void TearDown() override {
        picture_.release();
        codec_.release();
    }

    // A width of 320 selects the small cache and any other width selects the odd one; the height
    // is not part of the key. A clip is made with 30 frames on first use, and a failed make leaves
    // packets empty, which the tests report as a missing encoder.
    static const h264_clip& clip(int width, int height) {
        static h264_clip small;
        static h264_clip odd;
        h264_clip& c = (width == 320) ? small : odd;
        if (c.packets.empty() && !media_test::make_h264_clip(width, height, 30, &c))
            c.packets.clear();
        return c;
    }

    int decode(const bytes& b) {
        return codec_.decode(&picture_, b.data(), static_cast<int>(b.size()));
    }

    // An empty picture has zero sizes and strides and null pointers for all three planes, which is
    // what a refused or pictureless decode must leave behind.
    bool picture_empty() const {
        return picture_.width() == 0 && picture_.height() == 0 && picture_.ystripe() == 0 &&
               picture_.ustripe() == 0 && picture_.vstripe() == 0 && !picture_.ydata() &&
               !picture_.udata() && !picture_.vdata();
    }

    // The count of the picture object, read without changing it.
    int picture_count() {
        // The code takes retain's answer as counting the reference it has just added, so one less
        // is the count before; release then undoes that reference.
        const int count = picture_.retain();
        picture_.release();
        return count - 1;
    }

    // Each visible row of each plane equals the plain decoder's.
    void expect_planes_equal(const AVFrame* f, int width, int height) {
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(picture_.width(), width);
        ASSERT_EQ(picture_.height(), height);
        // Chroma planes are half the width and half the height, so a 200x150 clip compares 100x75
        // chroma. Only visible bytes are compared, so any padding in the strides is ignored.
        const int widths[3] = {width, width / 2, width / 2};
        const int rows[3] = {height, height / 2, height / 2};
        const uint8_t* mine[3] = {static_cast<uint8_t*>(picture_.ydata()),
                                  static_cast<uint8_t*>(picture_.udata()),
                                  static_cast<uint8_t*>(picture_.vdata())};
        const int strides[3] = {picture_.ystripe(), picture_.ustripe(), picture_.vstripe()};
        for (int p = 0; p < 3; ++p)
            for (int r = 0; r < rows[p]; ++r)
                ASSERT_EQ(0, std::memcmp(mine[p] + r * strides[p], f->data[p] + r * f->linesize[p],
                                         widths[p]))
                    << "plane " << p << " row " << r;
    }

    codec_video_r codec_;
    yuv_r picture_;
};

// Whatever the head's bytes, only the frame's own units reach the decoder:
// it decodes what the plain decoder does and has nothing to say of them.
TEST_F(VideoCodecTest, EveryHeadedFrameDecodesToTheSizeAndPlanesOfThePlainDecoder) {
    // Collects what the decoder reports while the test runs; the final check requires that nothing
    // was reported.
    const qv::test::DecoderReports reports;
    // Frames take the heads in turn by i % 3: frame 0 gets the plain head, frame 1 the tricky one,
    // frame 2 the live one, and frame 3 starts over.
    const uint8_t(*const heads[])[16] = {&k_plain_head, &k_tricky_head, &k_live_head};
    for (auto [w, h] : {std::pair{320, 240}, std::pair{200, 150}}) {
        const h264_clip& c = clip(w, h);
        ASSERT_FALSE(c.packets.empty()) << k_no_encoder;
        // A local codec gives each clip size a fresh decoder, while picture_ is reused as the
        // output.
        codec_video_r codec;
        codec.x_new_instance();
        ASSERT_EQ(codec.init(), 0);
        media_test::plain_decoder plain;
        for (size_t i = 0; i < c.packets.size(); ++i) {
            const bytes headed = media_test::with_media_head(c.packets[i], *heads[i % 3]);
            ASSERT_EQ(codec.decode(&picture_, headed.data(), static_cast<int>(headed.size())), 0)
                << w << "x" << h << " frame " << i;
            // The plain decoder gets the packet without its head, so equal planes show that the
            // codec passed on only the frame's own units.
            expect_planes_equal(
                plain.decode(c.packets[i].data(), static_cast<int>(c.packets[i].size())), w, h);
        }
        codec.release();
    }
    EXPECT_TRUE(reports.lines().empty()) << reports.text();
}

// After a good decode, the lengths 0, -1 and -1000, and a null buffer, are each refused. Each
// refusal must empty the picture and leave its reference count as it was.
TEST_F(VideoCodecTest, BadLengthEmptiesThePictureAndKeepsItsCount) {
    const h264_clip& c = clip(320, 240);
    ASSERT_FALSE(c.packets.empty()) << k_no_encoder;
    ASSERT_EQ(codec_.init(), 0);
    ASSERT_EQ(decode(c.packets[0]), 0);
    const int count = picture_count();
    for (int length : {0, -1, -1000}) {
        // Decoding again before each bad call gives the picture content, so the emptiness check is
        // not passed trivially.
        ASSERT_EQ(decode(c.packets[0]), 0);
        EXPECT_EQ(codec_.decode(&picture_, c.packets[0].data(), length), k_codec_bad_argument);
        EXPECT_TRUE(picture_empty());
        EXPECT_EQ(picture_count(), count);
    }
    EXPECT_EQ(codec_.decode(&picture_, nullptr, 100), k_codec_bad_argument);
    EXPECT_TRUE(picture_empty());
}

TEST_F(VideoCodecTest, MissingPictureIsRefusedWithoutTouchingIt) {
    const h264_clip& c = clip(320, 240);
    ASSERT_FALSE(c.packets.empty()) << k_no_encoder;
    ASSERT_EQ(codec_.init(), 0);
    const int length = static_cast<int>(c.packets[0].size());
    EXPECT_EQ(codec_.decode(nullptr, c.packets[0].data(), length), k_codec_bad_argument);
    EXPECT_EQ(codec_.decode(nullptr, c.packets[0].data(), 0), k_codec_bad_argument);
    // Never given an instance, so this picture object is refused like a null pointer.
    yuv_r empty;
    EXPECT_EQ(codec_.decode(&empty, c.packets[0].data(), length), k_codec_bad_argument);
    // The decoder itself is unharmed.
    EXPECT_EQ(decode(c.packets[0]), 0);
}

// Decode is refused before init and after both reset and clean, and each refusal empties the
// picture. Calling init again after any of these, or twice in a row, brings decoding back.
TEST_F(VideoCodecTest, DecodeNeedsAnOpenDecoderAndReopensAfterReset) {
    const h264_clip& c = clip(320, 240);
    ASSERT_FALSE(c.packets.empty()) << k_no_encoder;
    EXPECT_EQ(decode(c.packets[0]), k_codec_bad_argument);
    EXPECT_TRUE(picture_empty());
    ASSERT_EQ(codec_.init(), 0);
    ASSERT_EQ(decode(c.packets[0]), 0);
    codec_.reset();
    EXPECT_EQ(decode(c.packets[0]), k_codec_bad_argument);
    EXPECT_TRUE(picture_empty());
    ASSERT_EQ(codec_.init(), 0);
    EXPECT_EQ(decode(c.packets[0]), 0);
    codec_.clean();
    EXPECT_EQ(decode(c.packets[0]), k_codec_bad_argument);
    // A repeated init replaces the decoder.
    ASSERT_EQ(codec_.init(), 0);
    ASSERT_EQ(codec_.init(), 0);
    EXPECT_EQ(decode(c.packets[0]), 0);
}

TEST_F(VideoCodecTest, ParameterSetsAloneFinishNoPictureAndTheNextPacketDoes) {
    const h264_clip& c = clip(320, 240);
    ASSERT_FALSE(c.packets.empty()) << k_no_encoder;
    const bytes& key = c.packets[0];
    const auto units = media_test::nal_units(key);
    size_t slice_start = key.size();
    // Types 7 and 8 are the H.264 sequence and picture parameter sets; the first unit of any other
    // type marks where the slice data of the key frame starts.
    for (const auto& u : units)
        if (u.type != 7 && u.type != 8) {
            slice_start = u.offset;
            break;
        }
    // If no such unit exists, the split below would leave rest empty.
    ASSERT_LT(slice_start, key.size());
    const bytes sets(key.begin(), key.begin() + static_cast<long>(slice_start));
    const bytes rest(key.begin() + static_cast<long>(slice_start), key.end());

    ASSERT_EQ(codec_.init(), 0);
    // The parameter sets alone finish no picture. The following slice data then yields a full
    // 320x240 picture, so the decoder keeps the sets between calls.
    EXPECT_EQ(decode(media_test::with_media_head(sets, k_plain_head)), k_codec_no_picture);
    EXPECT_TRUE(picture_empty());
    EXPECT_EQ(decode(media_test::with_media_head(rest, k_plain_head)), 0);
    EXPECT_EQ(picture_.width(), 320);
    EXPECT_EQ(picture_.height(), 240);
}

TEST_F(VideoCodecTest, GarbageFinishesNoPictureAndDecodingGoesOn) {
    const h264_clip& c = clip(320, 240);
    ASSERT_FALSE(c.packets.empty()) << k_no_encoder;
    ASSERT_EQ(codec_.init(), 0);
    bytes garbage(300);
    // Deterministic bytes (i * 37 + 11, wrapping at 256), so any failure can be repeated.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    EXPECT_EQ(decode(garbage), k_codec_no_picture);
    EXPECT_TRUE(picture_empty());
    // Two whole frames in one buffer, then the rest of the clip one by one.
    bytes both = c.packets[0];
    both.insert(both.end(), c.packets[1].begin(), c.packets[1].end());
    // Two whole frames in one buffer still return 0.
    EXPECT_EQ(decode(both), 0);
    int decoded = 0;
    for (size_t i = 2; i < c.packets.size(); ++i) decoded += decode(c.packets[i]) == 0;
    // The loop tries the 28 packets after the first two and needs at least 27 of them to decode,
    // so it tolerates one miss after the garbage.
    EXPECT_GE(decoded, static_cast<int>(c.packets.size()) - 3);
}

// A 4:4:4 clip of 64x48 with 3 frames: every packet must be answered with no picture and leave the
// picture empty.
TEST_F(VideoCodecTest, OnlyFourTwoZeroPicturesAreAnswered) {
    h264_clip full_chroma;
    ASSERT_TRUE(media_test::make_h264_clip(64, 48, 3, &full_chroma, 12, AV_PIX_FMT_YUV444P))
        << k_no_encoder;
    ASSERT_EQ(codec_.init(), 0);
    for (const bytes& p : full_chroma.packets) {
        EXPECT_EQ(decode(p), k_codec_no_picture);
        EXPECT_TRUE(picture_empty());
    }
}

// Reads every byte that the picture says its planes hold.
unsigned touch_planes(const yuv_r& p) {
    // The sum is returned, so the reads are part of the result.
    unsigned sum = 0;
    const int w = p.width(), h = p.height();
    const struct {
        const void* data;
        // Chroma sizes round up, so a width of 201 reads 101 chroma bytes per row.
        int stride, width, rows;
    } planes[3] = {{p.ydata(), p.ystripe(), w, h},
                   {p.udata(), p.ustripe(), (w + 1) / 2, (h + 1) / 2},
                   {p.vdata(), p.vstripe(), (w + 1) / 2, (h + 1) / 2}};
    for (const auto& plane : planes)
        for (int r = 0; r < plane.rows; ++r)
            for (int c = 0; c < plane.width; ++c)
                sum += static_cast<const uint8_t*>(plane.data)[r * plane.stride + c];
    return sum;
}

TEST_F(VideoCodecTest, PictureSizeIsTheFramesNotTheLatestParameterSets) {
    // A damaged stream whose parameter sets announce another size than the
    // frame the decoder answers (found by fuzzing): packets of a 2-byte
    // big-endian length and the bytes.
    FILE* f = std::fopen(QV_CODEC_TEST_DATA "/sps_size_mismatch.bin", "rb");
    ASSERT_NE(f, nullptr);
    // At most 4096 bytes are read, and the buffer is cut down to the count that fread returned.
    bytes stream(4096);
    stream.resize(std::fread(stream.data(), 1, stream.size(), f));
    std::fclose(f);
    ASSERT_EQ(codec_.init(), 0);
    int pictures = 0;
    // Each round needs two bytes for the length. A length reaching past the end is clamped to what
    // remains, so a short last packet is still decoded as it is.
    for (size_t at = 0; at + 2 <= stream.size();) {
        size_t length = (static_cast<size_t>(stream[at]) << 8) | stream[at + 1];
        at += 2;
        length = std::min(length, stream.size() - at);
        const bytes packet(stream.begin() + static_cast<long>(at),
                           stream.begin() + static_cast<long>(at + length));
        at += length;
        // Only packets answered with a picture have their planes read.
        if (decode(packet) != 0) continue;
        ++pictures;
        touch_planes(picture_);  // out-of-range planes are caught by the address checker
    }
    EXPECT_GT(pictures, 0);
}

// With the H.264 encoder absent, init2 refuses and encode still checks its arguments. out and
// out_length start at non-zero values so the test can see that the refused call cleared both.
TEST_F(VideoCodecTest, EncoderStaysOffAndChecksThePictureSize) {
    EXPECT_EQ(codec_.init2(0, 0), k_codec_no_h264_encoder);
    const void* out = reinterpret_cast<const void*>(1);
    int out_length = 7;
    bytes picture(460800);
    // 641 x 481 is encoded as 640 x 480: Y 307,200 and 2 x 76,800 chroma bytes.
    EXPECT_EQ(codec_.encode(&out, &out_length, picture.data(), 460799, 641, 481, 64000),
              k_codec_picture_short);
    // With a full-size buffer, the size check passes and the call is refused with a bad argument
    // instead.
    EXPECT_EQ(codec_.encode(&out, &out_length, picture.data(), 460800, 641, 481, 64000),
              k_codec_bad_argument);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(out_length, 0);
    // A null output pointer, or 0 as the last argument, is also refused.
    EXPECT_EQ(codec_.encode(nullptr, &out_length, picture.data(), 460800, 640, 480, 1),
              k_codec_bad_argument);
    EXPECT_EQ(codec_.encode(&out, &out_length, picture.data(), 460800, 640, 480, 0),
              k_codec_bad_argument);
}

// Calling register_codec_binders again must keep the existing video table. The placeholder classes
// must create, answer zero or null, and release without doing any work.
TEST(CodecRegistration, RepeatedRegistrationKeepsTheTablesAndPlaceholdersAnswerNothing) {
    const codec_video_vtbl_t* video = codec_video_r::vtbl();
    register_codec_binders();
    EXPECT_EQ(codec_video_r::vtbl(), video);

    // A miss would leave the slot queued for a later registration.
    static vtbl_m* slot = nullptr;
    auto tables = [](const char* uid) {
        vtbl_m* t = class_registry_lookup(uid, &slot);
        EXPECT_NE(t, nullptr) << uid;
        return t;
    };
    // The object table with create and release is reached through the next link of the class's
    // table.
    auto object_of = [](vtbl_m* t) { return reinterpret_cast<object_vtbl_t*>(t->next); };

    vtbl_m* vp = tables(k_uid_video_player);
    ASSERT_NE(vp, nullptr);
    auto* player = reinterpret_cast<video_player_vtbl_t*>(vp);
    void* p = object_of(vp)->create();
    EXPECT_EQ(player->init(p), 0);
    EXPECT_EQ(player->get_buffer_size(p), 0);
    // The placeholder accepts a frame without complaint, and the call returns nothing to check.
    player->insert_frame(p, "x", 1);
    EXPECT_EQ(object_of(vp)->release(p), 0);

    vtbl_m* ac = tables(k_uid_audio_collector);
    ASSERT_NE(ac, nullptr);
    auto* collector = reinterpret_cast<audio_collector_vtbl_t*>(ac);
    // The collector table reports no shared instance.
    EXPECT_EQ(collector->instance(), nullptr);
    void* c = object_of(ac)->create();
    EXPECT_EQ(collector->init(c, 1, 2, 3, 4, 5), 0);
    EXPECT_EQ(collector->set_audio_data_cb(c, nullptr), 0);
    EXPECT_EQ(object_of(ac)->release(c), 0);

    vtbl_m* ap = tables(k_uid_audio_player);
    ASSERT_NE(ap, nullptr);
    auto* audio = reinterpret_cast<audio_player_vtbl_t*>(ap);
    void* a = object_of(ap)->create();
    EXPECT_EQ(audio->init(a, nullptr, 1, 2, 3, 4), 0);
    EXPECT_EQ(object_of(ap)->release(a), 0);
}

}  // namespace
