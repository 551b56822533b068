#pragma once
// The handles of pictures, bitmaps, audio codecs and recorders: slots of a
// handle table (sdk/handle_table.h) rather than the objects' addresses, so a
// handle released twice, or used after its release, answers "no object".

#include "bas/retained.h"
#include "bitmap/bitmap.h"
#include "bitmap/yuv.h"
#include "codec/codec_audio.h"
#include "sdk/sdk_types.h"
#include "utility/local_record.h"

// Each new handle takes over the caller's reference; hold gives a reference
// of the caller's own (empty for a released handle); take empties the handle
// and hands its reference over (empty when it was released already).
sdk_yuv_handle yuv_handle_new(const yuv_r& picture);
retained<yuv_r> yuv_handle_hold(sdk_yuv_handle handle);
retained<yuv_r> yuv_handle_take(sdk_yuv_handle handle);

sdk_bitmap_handle bitmap_handle_new(const bitmap_r& bitmap);
retained<bitmap_r> bitmap_handle_hold(sdk_bitmap_handle handle);
retained<bitmap_r> bitmap_handle_take(sdk_bitmap_handle handle);

sdk_audio_codec_handle audio_codec_handle_new(const codec_audio_r& codec);
retained<codec_audio_r> audio_codec_handle_hold(sdk_audio_codec_handle handle);
retained<codec_audio_r> audio_codec_handle_take(sdk_audio_codec_handle handle);

sdk_local_record_handle local_record_handle_new(const local_record_r& recorder);
retained<local_record_r> local_record_handle_hold(sdk_local_record_handle handle);
retained<local_record_r> local_record_handle_take(sdk_local_record_handle handle);
