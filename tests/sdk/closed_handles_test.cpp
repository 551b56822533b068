// Handles closed twice, and used after their close, from one path or from
// two threads at once: every kind answers "no object", never touches the
// object again. Run under AddressSanitizer and ThreadSanitizer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "codec/support/h264_clip.h"
#include "sdk/sdk.h"
#include "support/local_recording.h"

namespace {

// Each test only needs the SDK started; every handle is opened inside the test itself.
class ClosedHandles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sdk_init(), SDK_OK); }
};

// The first picture the clip decodes to, with its decoder still open.
struct decoded_picture {
    // Both handles stay null until make() opens them, so the destructor can tell whether there is
    // a decoder to close.
    sdk_decoder_handle decoder = nullptr;
    sdk_yuv_handle picture = nullptr;
    // Encodes a two-frame 64x48 clip and feeds its packets to a fresh decoder until one yields a
    // picture. It returns false if no clip can be made (the caller then skips), if the decoder
    // does not open, or if no packet gives a picture.
    bool make() {
        media_test::h264_clip clip;
        if (!media_test::make_h264_clip(64, 48, 2, &clip)) return false;
        if (sdk_video_decoder_open(1, &decoder) != SDK_OK) return false;
        for (const auto& packet : clip.packets)
            if (sdk_video_decoder_decode(decoder, packet.data(), static_cast<int>(packet.size()),
                                         &picture) == SDK_OK)
                return true;
        return false;
    }
    // The decoder is closed even after its picture has been released; the picture handle is never
    // released here.
    ~decoded_picture() {
        if (decoder) sdk_video_decoder_close(decoder);
    }
};

// The first close succeeds and the second returns SDK_ERR_NO_OBJECT. Decode and encode on the
// closed handle must return the same code even though their buffers and lengths are valid.
TEST_F(ClosedHandles, AudioCodecClosedTwiceAndUsedAfter) {
    sdk_audio_codec_handle c = nullptr;
    ASSERT_EQ(sdk_audio_codec_open(5, &c), SDK_OK);
    EXPECT_EQ(sdk_audio_codec_close(c), SDK_OK);
    EXPECT_EQ(sdk_audio_codec_close(c), SDK_ERR_NO_OBJECT);
    char out[640];
    char frame[16 + 160] = {};
    int out_length = sizeof out;
    EXPECT_EQ(sdk_audio_codec_decode(c, out, &out_length, frame, sizeof frame, 8000),
              SDK_ERR_NO_OBJECT);
    short pcm[160] = {};
    EXPECT_EQ(sdk_audio_codec_encode(c, out, &out_length, reinterpret_cast<const char*>(pcm),
                                     sizeof pcm, 8000),
              SDK_ERR_NO_OBJECT);
}

// Recorder: mkdtemp makes a fresh directory for the clip, and one key frame is written so that the
// first close has a recording to finish. The file and directory are removed at the end.
TEST_F(ClosedHandles, RecorderClosedTwiceAndWrittenAfter) {
    char dir[] = "/tmp/closed_handles_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/clip.qv";
    _LOCAL_RECORD_PARAM p = sdk_test::local_record_param(path);
    sdk_local_record_handle rec = nullptr;
    ASSERT_EQ(sdk_local_record_open(&p, &rec), SDK_OK);
    sdk_test::live_frame f(1, 1000, "key-frame");
    unsigned seconds = 0;
    ASSERT_EQ(sdk_local_record_write(rec, &f.f, &seconds), SDK_OK);
    EXPECT_EQ(sdk_local_record_close(rec), SDK_OK);
    EXPECT_EQ(sdk_local_record_close(rec), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_local_record_write(rec, &f.f, &seconds), SDK_ERR_NO_OBJECT);
    ::unlink(path.c_str());
    ::rmdir(dir);
}

TEST_F(ClosedHandles, PictureAndBitmapReleasedTwiceAndUsedAfter) {
    decoded_picture d;
    if (!d.make()) GTEST_SKIP() << "no H.264 encoder";
    sdk_bitmap_handle b = nullptr;
    // The bitmap is made while the picture is still alive, so it can be used after the picture's
    // release below.
    ASSERT_EQ(sdk_yuv_to_bitmap(d.picture, k_bitmap_bgr0_1, &b), SDK_OK);
    EXPECT_EQ(sdk_yuv_release(d.picture), SDK_OK);
    EXPECT_EQ(sdk_yuv_release(d.picture), SDK_ERR_NO_OBJECT);
    YUV_PICTURE planes{};
    EXPECT_EQ(sdk_yuv_get_planes(d.picture, &planes), SDK_ERR_NO_OBJECT);
    // Preset to a non-null value so the test sees the failing conversion set it back to null.
    sdk_bitmap_handle b2 = reinterpret_cast<sdk_bitmap_handle>(1);
    EXPECT_EQ(sdk_yuv_to_bitmap(d.picture, k_bitmap_bgr0_1, &b2), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(b2, nullptr);

    // The bitmap lives on its own after its picture is gone.
    void* pixels = nullptr;
    unsigned size = 0;
    EXPECT_EQ(sdk_bitmap_get_data(b, &size, &pixels), SDK_OK);
    // Four bytes per pixel for the 64x48 picture: 64 * 4 * 48 = 12288 bytes.
    EXPECT_EQ(size, 64u * 4 * 48);
    EXPECT_EQ(sdk_bitmap_release(b), SDK_OK);
    EXPECT_EQ(sdk_bitmap_release(b), SDK_ERR_NO_OBJECT);
    // Preset again; after the release only the return codes are checked, not these out values.
    pixels = reinterpret_cast<void*>(1);
    EXPECT_EQ(sdk_bitmap_get_data(b, &size, &pixels), SDK_ERR_NO_OBJECT);
    void* header = reinterpret_cast<void*>(1);
    EXPECT_EQ(sdk_bitmap_get_info_header(b, &header), SDK_ERR_NO_OBJECT);
}

// Two paths close the same handles at once (a screen left while its stream
// fails) while a third still uses them: exactly one close wins.
TEST_F(ClosedHandles, ClosesFromTwoThreadsAtOnce) {
    // Rounds of the race: enough for the threads to overlap many times.
    constexpr int k_rounds = 200;
    // Each round opens a fresh codec, so a lost race in one round cannot carry over into the next.
    for (int round = 0; round < k_rounds; ++round) {
        sdk_audio_codec_handle c = nullptr;
        ASSERT_EQ(sdk_audio_codec_open(6, &c), SDK_OK);
        std::atomic<int> ok{0}, gone{0};
        std::atomic<bool> go{false};
        auto closer = [&] {
            // Busy-waits rather than sleeping, so the three threads leave their waits as close
            // together as possible.
            while (!go.load()) {
            }
            const int rc = sdk_audio_codec_close(c);
            (rc == SDK_OK ? ok : gone)++;
        };
        auto user = [&] {
            while (!go.load()) {
            }
            char out[640];
            short pcm[160] = {};
            for (int i = 0; i < 5; ++i) {
                int out_length = sizeof out;
                const int rc = sdk_audio_codec_encode(
                    c, out, &out_length, reinterpret_cast<const char*>(pcm), sizeof pcm, 8000);
                // The user may encode before or after the winning close, so either success or
                // SDK_ERR_NO_OBJECT is allowed, and nothing else.
                EXPECT_TRUE(rc == SDK_OK || rc == SDK_ERR_NO_OBJECT) << rc;
            }
        };
        std::vector<std::thread> threads;
        threads.emplace_back(closer);
        threads.emplace_back(closer);
        threads.emplace_back(user);
        // Set only once all three threads exist, so none of them starts early.
        go = true;
        for (auto& t : threads) t.join();
        // Exactly one close succeeds and the other sees the handle already gone, in every round.
        EXPECT_EQ(ok.load(), 1);
        EXPECT_EQ(gone.load(), 1);
    }
}

}  // namespace
