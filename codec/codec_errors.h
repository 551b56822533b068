#pragma once
// Result codes of the video and audio codec objects.

// Video codec.
inline constexpr int k_codec_no_h264_decoder = 0x40300001;
inline constexpr int k_codec_no_h264_encoder = 0x40300002;
inline constexpr int k_codec_no_context = 0x40300003;
inline constexpr int k_codec_open_failed = 0x40300004;
inline constexpr int k_codec_no_frame = 0x40300005;
inline constexpr int k_codec_busy = 0x40300006;
inline constexpr int k_codec_bad_argument = 0x40300007;  // also: the codec is not open
inline constexpr int k_codec_no_picture = 0x40300008;    // library failed or finished no picture
inline constexpr int k_codec_encode_failed = 0x40300009;
inline constexpr int k_codec_picture_short = 0x4030000a;

// Audio codec.
inline constexpr int k_audio_no_state = 0x4030000b;  // Speex state missing, or unsupported rate
inline constexpr int k_audio_bad_argument = 0x4030000c;
inline constexpr int k_audio_buffer_small = 0x4030000d;  // *out_length tells the size needed
inline constexpr int k_audio_decode_unsupported = 0x4030000e;
inline constexpr int k_audio_encode_unsupported = 0x4030000f;
inline constexpr int k_audio_resample_failed = 0x40300010;
