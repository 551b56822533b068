/*
 * Writes one live stream into a version-3 record file. init builds the header in memory and writes
 * it to disk as a provisional copy. Each record call maps the frame type, appends a fixed head,
 * the payload and zero padding, and notes the frame in the index builder. rewrite_head, reached
 * from uninit or the destructor, appends the index and its size word, syncs, then rewrites the
 * header with start, end and seconds. lock_ serialises every call, and initialised_ admits frames
 * only between init and finishing.
 */
#include "utility/local_record_writer.h"

#include <cstring>
#include <vector>

#include "utility/utility_errors.h"

using namespace utility::record_format;

namespace {

// Copies a text up to its terminator, at most the field's size; a text that
// fills the field keeps no terminator, as the format allows.
void copy_text_field(unsigned char* field, const char* text) {
    // header_ was zeroed by reset_recording, so a text shorter than the field is followed by zero
    // bytes.
    std::memcpy(field, text, strnlen(text, k_text_field_size));
}

}  // namespace

local_record_t::~local_record_t() {
    std::lock_guard<std::mutex> g(lock_);
    // Finishes the file as uninit would; the result of rewrite_head is dropped here.
    if (initialised_) {
        initialised_ = false;
        rewrite_head();
    }
}

void local_record_t::reset_recording() {
    std::memset(header_, 0, sizeof header_);
    index_ = utility::record_index_builder_t();
    key_piece_ = 0;
    start_ = 0;
    end_ = 0;
    first_pending_ = true;
}

int local_record_t::init(const _LOCAL_RECORD_PARAM_INL& param) {
    std::lock_guard<std::mutex> g(lock_);
    if (initialised_) return k_util_err_state;
    // A path without its terminator would name some other file.
    if (strnlen(param.path, sizeof param.path) == sizeof param.path) return k_util_err_write;

    reset_recording();
    std::memcpy(header_, k_v3_magic, sizeof k_v3_magic);
    store_u32(header_ + k_off_header_size, k_v3_header_size);
    store_u32(header_ + k_off_video_format, param.video_format);
    store_u32(header_ + k_off_video_rate, param.video_frame_rate);
    store_u32(header_ + k_off_video_width, param.video_width);
    store_u32(header_ + k_off_video_height, param.video_height);
    store_u32(header_ + k_off_audio_format, param.audio_format);
    store_u32(header_ + k_off_audio_channels, param.audio_channels);
    store_u32(header_ + k_off_audio_rate, param.audio_sample_rate);
    store_u32(header_ + k_off_record_type, param.record_type);
    copy_text_field(header_ + k_off_serial, param.serial);
    copy_text_field(header_ + k_off_name, param.name);

    // Until the file is finished, the header on disk keeps zero start, end and seconds; only
    // header_ in memory is updated as frames arrive.
    if (!file_.open(param.path)) return k_util_err_write;
    if (!file_.write(header_, sizeof header_)) {
        file_.discard();
        return k_util_err_write;
    }
    initialised_ = true;
    return 0;
}

bool local_record_t::get_frame_type(int16_t device_type, uint32_t* file_type,
                                    uint32_t* key_piece) const {
    switch (device_type) {
        case 0:
            *file_type = QV_V3_FRAME_VIDEO;
            *key_piece = 0;
            return true;
        // A written type-1 frame leaves key_piece_ at 1 and a type-0 frame resets it, while audio
        // carries it over. So device types 1, 5, 1, 0, 1 become KEY, AUDIO_5, KEY_PIECE, VIDEO,
        // KEY.
        case 1:
            *file_type = key_piece_ ? QV_V3_FRAME_KEY_PIECE : QV_V3_FRAME_KEY;
            *key_piece = 1;
            return true;
        case 5:
            *file_type = QV_V3_FRAME_AUDIO_5;
            *key_piece = key_piece_;
            return true;
        case 6:
            *file_type = QV_V3_FRAME_AUDIO_6;
            *key_piece = key_piece_;
            return true;
        default:
            return false;
    }
}

uint32_t local_record_t::recorded_seconds() const {
    // Whole thousands of timestamp units between the first and the last written frame, truncated.
    // Start 5000 and end 12999 give 7; the result is 0 before any frame.
    return first_pending_ ? 0 : static_cast<uint32_t>((end_ - start_) / 1000);
}

int local_record_t::record(PROTO_FRAME_DATA_* frame, uint32_t* seconds) {
    std::lock_guard<std::mutex> g(lock_);
    if (!initialised_) {
        if (seconds) *seconds = 0;
        return k_util_err_open;
    }
    if (!frame || !frame->data || !seconds) return k_util_err_argument;
    uint32_t type = 0;
    uint32_t key_piece = 0;
    const uint32_t length = frame->length;
    if (!get_frame_type(static_cast<int16_t>(frame->frame_type), &type, &key_piece) ||
        length > k_max_frame_bytes) {
        *seconds = recorded_seconds();
        return k_util_err_argument;
    }
    const int r = write_frame(type, frame->time, frame->data, length, seconds);
    // key_piece_ moves only when the frame reached the file, so a failed write does not turn the
    // next key frame into a piece.
    if (r == 0) key_piece_ = key_piece;
    return r;
}

int local_record_t::write_frame(uint32_t type, uint64_t ts, const void* payload, uint32_t length,
                                uint32_t* seconds) {
    // The first frame fixes the start, so its relative time t is 0. A later frame with an earlier
    // timestamp is refused.
    const uint64_t start = first_pending_ ? ts : start_;
    if (ts < start) {
        *seconds = recorded_seconds();
        return k_util_err_argument;
    }
    const uint64_t t = ts - start;
    const uint64_t pos = static_cast<uint64_t>(file_.tell());
    const uint32_t padded = padded_length(length);
    // Offsets are 32-bit: the file, its index included, must stay below
    // 4 GiB, or the recording could not be read back.
    const uint64_t entries_after = index_.entries().size() + index_.entries_due(ts);
    // The sum is the file size after this frame plus the index tail. It counts the head, the
    // padded payload, four bytes per index entry (including any this frame adds) and the four-byte
    // size word.
    if (pos + k_v3_head_size + padded + 4 * entries_after + 4 > k_max_file_size) {
        *seconds = recorded_seconds();
        return k_util_err_write;
    }

    const utility::record_index_builder_t::saved_t saved = index_.save();
    index_.add_frame(type, ts, t, static_cast<uint32_t>(pos - k_v3_header_size));

    unsigned char head[k_v3_head_size];
    store_u32(head, type);
    store_u64(head + 4, t);
    store_u32(head + 12, length);
    static const unsigned char k_zero_pad[k_v3_alignment] = {};
    const iovec parts[3] = {{head, sizeof head},
                            {const_cast<void*>(payload), length},
                            {const_cast<unsigned char*>(k_zero_pad), padded - length}};
    if (!file_.write_parts(parts, 3)) {
        // Undoes both the index entry and the file position, so the next frame overwrites any
        // partial bytes.
        index_.restore(saved);
        file_.seek(pos);
        *seconds = recorded_seconds();
        return k_util_err_write;
    }

    // start_ and first_pending_ change only after a successful write, so a failed first frame
    // leaves the next one to set the start.
    if (first_pending_) {
        first_pending_ = false;
        start_ = ts;
        store_u64(header_ + k_off_start, ts);
    }
    end_ = ts;
    *seconds = recorded_seconds();
    return 0;
}

int local_record_t::rewrite_head() {
    const std::vector<_QV_VIDEO_INDEX>& entries = index_.entries();
    std::vector<unsigned char> tail(entries.size() * 4 + 4);
    for (size_t i = 0; i < entries.size(); ++i) store_u32(tail.data() + 4 * i, entries[i]);
    store_u32(tail.data() + entries.size() * 4, index_.index_size());
    // The index must be on the storage before the header says the file is
    // finished: a file cut short keeps its provisional header, and the
    // readers then recover its frames instead of trusting a missing index.
    if (!file_.write(tail.data(), tail.size()) || !file_.sync()) {
        file_.close();
        return k_util_err_write;
    }
    store_u64(header_ + k_off_start, start_);
    store_u64(header_ + k_off_end, end_);
    store_u32(header_ + k_off_seconds, recorded_seconds());
    // close runs even when the seek or the header write fails. Either failure returns
    // k_util_err_write.
    const bool header_ok = file_.seek(0) && file_.write(header_, sizeof header_);
    const bool close_ok = file_.close();
    return header_ok && close_ok ? 0 : k_util_err_write;
}

int local_record_t::uninit() {
    std::lock_guard<std::mutex> g(lock_);
    if (!initialised_) return k_util_err_state;
    // Cleared before finishing, so even a failed rewrite_head leaves record refusing frames and a
    // new init allowed.
    initialised_ = false;
    return rewrite_head();
}

int local_record_t::rewrite_video_param(uint32_t format, uint32_t rate, uint32_t width,
                                        uint32_t height) {
    std::lock_guard<std::mutex> g(lock_);
    if (!initialised_) return k_util_err_state;
    // Changes only header_; the file sees it when rewrite_head writes the final header.
    store_u32(header_ + k_off_video_format, format);
    store_u32(header_ + k_off_video_rate, rate);
    store_u32(header_ + k_off_video_width, width);
    store_u32(header_ + k_off_video_height, height);
    return 0;
}

int local_record_t::rewrite_audio_param(uint32_t channels, uint32_t rate, uint32_t format) {
    std::lock_guard<std::mutex> g(lock_);
    if (!initialised_) return k_util_err_state;
    store_u32(header_ + k_off_audio_channels, channels);
    store_u32(header_ + k_off_audio_rate, rate);
    store_u32(header_ + k_off_audio_format, format);
    return 0;
}
