#pragma once
// The local record writer: appends the frames of one live stream to a
// version-3 record file and finishes it with the seek index and the final
// header.

#include <cstdint>
#include <mutex>

#include "bas/bio_base.h"
#include "utility/file_writer.h"
#include "utility/frame_data.h"
#include "utility/local_record_param.h"
#include "utility/record_format.h"
#include "utility/record_index.h"

class local_record_t : public bio_base_t<local_record_t> {
public:
    local_record_t() = default;
    // A writer released without uninit finishes its file here.
    ~local_record_t();

    int init(const _LOCAL_RECORD_PARAM_INL& param);
    int record(PROTO_FRAME_DATA_* frame, uint32_t* seconds);
    int rewrite_video_param(uint32_t format, uint32_t rate, uint32_t width, uint32_t height);
    int rewrite_audio_param(uint32_t channels, uint32_t rate, uint32_t format);
    int uninit();

private:
    // The file frame type of a device frame type, and the key-piece flag the
    // frame leaves behind once written; false for a type the file does not
    // take.
    bool get_frame_type(int16_t device_type, uint32_t* file_type, uint32_t* key_piece) const;
    int write_frame(uint32_t type, uint64_t ts, const void* payload, uint32_t length,
                    uint32_t* seconds);
    int rewrite_head();
    uint32_t recorded_seconds() const;
    void reset_recording();

    utility::CFileWriter file_;
    unsigned char header_[utility::record_format::k_v3_header_size] = {};
    utility::record_index_builder_t index_;
    uint32_t key_piece_ = 0;
    uint64_t start_ = 0;
    uint64_t end_ = 0;
    bool initialised_ = false;
    bool first_pending_ = true;
    // Taken by every operation, so that a frame arriving while the file is
    // being finished is refused rather than written between the index and
    // the header.
    std::mutex lock_;
};
