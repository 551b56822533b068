// The record search and remote playback through the interface against the
// simulated camera: entries read one by one to the end, an empty search,
// playback frames, pause, resume, end of file, stop and close, and the
// handle checks.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/device_streams.h"
#include "tests/support/packed_value.h"

namespace {

using namespace sdk_test;

// Every byte is zeroed first, so unset fields are zero and the strcpy text stays terminated. The
// two memset texts have no terminator at all, and the search test expects the request body to
// carry only 24 of the 'S' and 9 of the 'T'.
_RECORD_QUERY_PARAM query_param() {
    _RECORD_QUERY_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.channel = 0;
    p.record_type = 2;
    p.search_mode = 1;
    // Texts that fill their fields without a terminator are cut, not run on.
    std::memset(p.start_time, 'S', sizeof p.start_time);
    std::strcpy(p.end_time, "2015-06-01 23:59:59");
    std::memset(p.search_time, 'T', sizeof p.search_time);
    return p;
}

// The key is filled to its last byte with no terminator, and the open test expects 511 of them in
// the request body. The callback and user route every playback callback to the receiver r.
_PLAYBACK_PARAM playback_param(const char* file, frame_receiver* r) {
    _PLAYBACK_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.channel = 0;
    p.play_mode = 1;
    std::strcpy(p.file_name, file);
    p.play_time = 30;
    std::memset(p.key, 'k', sizeof p.key);  // unterminated
    p.callback = &frame_receiver::playback;
    p.user = r;
    return p;
}

class PlaybackCalls : public StreamCallsBase {};

TEST_F(PlaybackCalls, QueryReadsEveryEntryThenAnswersNoMore) {
    // Two recordings, so the search has two entries, read in the order a.qvv then b.qvv.
    device_peer peer(camera_args({"--recording", "a.qvv:1800:5", "--recording", "b.qvv:60:3"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    const _RECORD_QUERY_PARAM p = query_param();
    sdk_record_query_handle q = nullptr;
    // A null search record or a null output handle is refused with SDK_ERR_PARAM before any handle
    // is made.
    EXPECT_EQ(sdk_record_query(device.handle, nullptr, &q), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_record_query(device.handle, &p, nullptr), SDK_ERR_PARAM);
    ASSERT_EQ(sdk_record_query(device.handle, &p, &q), SDK_OK);
    const std::string body = body_text(peer.received(0x0701).at(0));
    EXPECT_NE(body.find("<StartTime>" + std::string(24, 'S') + "</StartTime>"), std::string::npos)
        << body;
    EXPECT_NE(body.find("<SearchTime>" + std::string(9, 'T') + "</SearchTime>"), std::string::npos)
        << body;

    _RECORD_FILE_INFO info;
    for (const char* name : {"a.qvv", "b.qvv"}) {
        // The info is filled with 0x7f before each read, so the string checks pass only if the
        // call itself writes terminated texts.
        std::memset(&info, 0x7f, sizeof info);
        ASSERT_EQ(sdk_record_query_next(q, &info), SDK_OK);
        EXPECT_STREQ(info.file_name, name);
        EXPECT_STREQ(info.start_time, "2015-06-01 08:00:00");
        EXPECT_STREQ(info.end_time, "2015-06-01 08:30:00");
        // The unary plus reads the packed field by value, since EXPECT_EQ would otherwise bind a
        // reference to it.
        EXPECT_EQ(+info.record_type, 1);
    }
    EXPECT_EQ(sdk_record_query_next(q, &info), SDK_ERR_NO_MORE);
    EXPECT_EQ(sdk_record_query_next(q, &info), SDK_ERR_NO_MORE);  // the position stays
    EXPECT_EQ(sdk_record_query_next(q, nullptr), SDK_ERR_PARAM);
    // After close the handle is stale: next and a second close answer SDK_ERR_NO_OBJECT, and a
    // null handle answers SDK_ERR_PARAM.
    EXPECT_EQ(sdk_record_query_close(q), SDK_OK);
    EXPECT_EQ(sdk_record_query_next(q, &info), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_record_query_close(q), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_record_query_close(nullptr), SDK_ERR_PARAM);
}

// A camera with no recordings: the search itself succeeds, and its first next already answers
// SDK_ERR_NO_MORE.
TEST_F(PlaybackCalls, AnEmptySearchHasNoFirstEntry) {
    device_peer peer(camera_args());
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    const _RECORD_QUERY_PARAM p = query_param();
    sdk_record_query_handle q = nullptr;
    ASSERT_EQ(sdk_record_query(device.handle, &p, &q), SDK_OK);
    _RECORD_FILE_INFO info;
    EXPECT_EQ(sdk_record_query_next(q, &info), SDK_ERR_NO_MORE);
    EXPECT_EQ(sdk_record_query_close(q), SDK_OK);
}

TEST_F(PlaybackCalls, FramesPauseResumeEndOfFileStopClose) {
    device_peer peer(camera_args({"--recording", "a.qvv:1800:3"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    frame_receiver r;
    // The guard closes the stream with sdk_playback_close if an assertion ends the test early. s
    // refers to the guard's own handle, so the open fills it.
    stream_guard g(&sdk_playback_close);
    sdk_stream_handle& s = g.handle;
    // The record where its packing lets a caller put it: its pointers are
    // misaligned.
    const qv_test::misaligned_copy<_PLAYBACK_PARAM> p(playback_param("a.qvv", &r));
    _PLAYBACK_RES res;
    std::memset(&res, 0, sizeof res);
    ASSERT_EQ(sdk_playback_open(device.handle, p.get(), &res, &s), SDK_OK);
    EXPECT_EQ(+res.video_format, 1u);
    EXPECT_EQ(+res.fps, 25u);
    EXPECT_EQ(+res.width, 704u);
    EXPECT_EQ(+res.height, 576u);
    EXPECT_EQ(+res.audio_format, 2);
    EXPECT_EQ(+res.audio_channels, 1u);
    EXPECT_EQ(+res.audio_sample, 8000u);
    EXPECT_EQ(+res.continuous_time, 1800u);
    const std::string body = body_text(peer.received(0x0702).at(0));
    EXPECT_NE(body.find("<Key>" + std::string(511, 'k') + "</Key>"), std::string::npos);
    EXPECT_EQ(sdk_playback_check(s), SDK_OK);

    // The receiver waits for two callbacks, then pause and resume are sent between the two
    // batches. It then waits for four callbacks in all: three frames and the end-of-file callback,
    // as the checks below split them.
    ASSERT_TRUE(peer.send_line("playback 2"));
    ASSERT_TRUE(r.wait_size(2));
    EXPECT_EQ(sdk_playback_pause(s), SDK_OK);
    EXPECT_EQ(sdk_playback_resume(s), SDK_OK);
    ASSERT_TRUE(peer.send_line("playback 5"));
    ASSERT_TRUE(r.wait_size(4));  // the last frame, then the end of the file
    const auto calls = r.calls();
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(calls[i].flag);
        EXPECT_EQ(calls[i].error, 0u);
        EXPECT_EQ(+calls[i].record.head.source, 3);
        EXPECT_GT(+calls[i].record.length, 16u);
    }
    EXPECT_FALSE(calls[3].null_frame);
    EXPECT_EQ(calls[3].error, 0u);
    EXPECT_EQ(+calls[3].record.length, 0u);
    const void* const end_data = calls[3].record.data;  // a packed field: read by value
    EXPECT_EQ(end_data, nullptr);

    // Stop comes before close. Afterwards every playback call answers SDK_ERR_NO_OBJECT, and so
    // does sdk_video_close given the closed playback handle. No callback arrives after close, so
    // the count stays 4.
    EXPECT_EQ(sdk_playback_stop(s), SDK_OK);
    EXPECT_EQ(sdk_playback_close(s), SDK_OK);
    EXPECT_EQ(sdk_playback_check(s), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_playback_pause(s), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_playback_close(s), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_playback_check(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_close(s), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(r.size(), 4u);
}

TEST_F(PlaybackCalls, AMissingFileKeepsNothing) {
    device_peer peer(camera_args({"--recording", "a.qvv:1800:3"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    frame_receiver r;
    const _PLAYBACK_PARAM p = playback_param("missing.qvv", &r);
    _PLAYBACK_RES res;
    // s starts as a non-null sentinel so the test can see that a failed open writes null into it.
    sdk_stream_handle s = reinterpret_cast<sdk_stream_handle>(1);
    // A null result record is refused with SDK_ERR_PARAM. A file the camera lacks fails with some
    // other code, leaves s null and delivers no callback.
    EXPECT_EQ(sdk_playback_open(device.handle, &p, nullptr, &s), SDK_ERR_PARAM);
    EXPECT_NE(sdk_playback_open(device.handle, &p, &res, &s), SDK_OK);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(r.size(), 0u);
}

}  // namespace
