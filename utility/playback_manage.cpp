/*
 * Shared machinery of the record-file readers. open_file checks the file and reads its header.
 * read_head decodes a record head through the read window, and the layout decides between a 32-
 * and 64-bit time and whether payloads are padded. walk_next reads from the cursor and, past a
 * record of an unaccepted type, scans forward for a start code and works back to the record
 * holding it; walk_prev scans backwards the same way. take_payload moves the cursor behind each
 * record it takes, so a subclass must attach and fill the window before walking.
 */
#include "utility/playback_manage.h"

#include <cstring>

#include "bas/mem.h"
#include "utility/utility_errors.h"

using namespace utility::record_format;

// The base reader opens nothing and returns 0; its other calls report failure or 0.
int playback_manage_t::open(const char*, record_file_info*) {
    return 0;
}
void playback_manage_t::close() {}
bool playback_manage_t::seek(double) {
    return false;
}
bool playback_manage_t::read_next(playback_frame_info_*, bool) {
    return false;
}
bool playback_manage_t::read_prev(playback_frame_info_*, bool) {
    return false;
}
uint64_t playback_manage_t::base_time() {
    return 0;
}
bool playback_manage_t::resync() {
    return false;
}

// Copies up to the first NUL or k_text_field_size bytes and writes no terminator, so out must
// start zeroed.
void playback_manage_t::copy_text(char* out, const unsigned char* field) {
    std::memcpy(out, field, strnlen(reinterpret_cast<const char*>(field), k_text_field_size));
}

int playback_manage_t::open_file(const char* path, uint32_t header_size, unsigned char* header) {
    if (!file_.open(path)) return k_util_err_open;
    const uint64_t size = file_.size();
    // Offsets inside the files are 32-bit.
    if (size == 0 || size > k_max_file_size) {
        file_.close();
        return k_util_err_not_record;
    }
    if (!file_.read(0, header, header_size)) {
        file_.close();
        return k_util_err_short;
    }
    // Frames start behind the header and, until a subclass narrows data_length_, run to the end of
    // the file.
    file_size_ = static_cast<uint32_t>(size);
    data_start_ = header_size;
    data_length_ = file_size_ - header_size;
    if (data_length_ == 0) {
        file_.close();
        return k_util_err_not_record;
    }
    return 0;
}

// With time64 the head is the type, a u64 time at 4 and the length at 12; otherwise a u32 time at
// 4 and the length at 8. When a reload is needed, backward makes it keep mostly the bytes before
// offset.
bool playback_manage_t::read_head(uint32_t offset, record_head_t* head, bool backward) {
    const unsigned char* p = window_.bytes(offset, layout_->head_size, backward);
    if (!p) return false;
    head->type = load_u32(p);
    if (layout_->time64) {
        head->time = load_u64(p + 4);
        head->length = load_u32(p + 12);
    } else {
        head->time = load_u32(p + 4);
        head->length = load_u32(p + 8);
    }
    return true;
}

uint32_t playback_manage_t::payload_bytes(uint32_t length) const {
    return layout_->padded ? padded_length(length) : length;
}

void playback_manage_t::fill_frame(const record_head_t& head, playback_frame_info_* frame) const {
    frame->kind = layout_->kind(head.type);
    frame->length = static_cast<int32_t>(head.length);
    frame->time = head.time;
    frame->data = nullptr;
    frame->valid = true;
}

bool playback_manage_t::record_at(uint32_t offset, uint32_t code, bool (*ok)(uint32_t),
                                  uint32_t limit, record_head_t* head) {
    if (!read_head(offset, head, true) || !ok(head->type)) return false;
    const uint64_t payload = uint64_t{offset} + layout_->head_size;
    if (head->length == 0 || head->length > k_max_frame_bytes) return false;
    // Example with a 16-byte head at 100 and length 50: the payload spans 116 to 166, so a start
    // code at up to 162 fits, and the padded payload must then end by limit.
    if (uint64_t{code} + 4 > payload + head->length) return false;
    return payload + payload_bytes(head->length) <= limit;
}

bool playback_manage_t::record_before_code(uint32_t code, uint32_t lowest, bool (*ok)(uint32_t),
                                           uint32_t limit, uint32_t* offset, record_head_t* head) {
    // With a 16-byte head and a code at 200, heads at 184, 168 and 152 are tried; the loop stops
    // once a candidate would lie before lowest.
    static constexpr uint32_t k_media_head_gaps[] = {0, 16, 32};
    for (uint32_t gap : k_media_head_gaps) {
        const uint64_t need = uint64_t{layout_->head_size} + gap;
        if (code < need || code - need < lowest) break;
        const uint32_t at = static_cast<uint32_t>(code - need);
        if (record_at(at, code, ok, limit, head)) {
            *offset = at;
            return true;
        }
    }
    return false;
}

bool playback_manage_t::take_payload(uint32_t offset, const record_head_t& head, bool with_data,
                                     playback_frame_info_* frame) {
    const uint64_t payload = uint64_t{offset} + layout_->head_size;
    const uint32_t bytes = payload_bytes(head.length);
    // Bounded before anything is allocated: the record must lie inside the
    // frame data, which also keeps it below the largest frame.
    if (head.length > k_max_frame_bytes || payload + bytes > window_.data_end()) return false;
    if (with_data) {
        // On a failed copy the buffer is freed and frame->data stays null, as fill_frame set it.
        void* data = mem_zalloc(bytes);
        if (!window_.copy(static_cast<uint32_t>(payload), data, bytes)) {
            mem_free(data);
            return false;
        }
        frame->data = data;
    }
    // Behind the padding too, where the next head begins.
    window_.set_position(static_cast<uint32_t>(payload + bytes));
    return true;
}

bool playback_manage_t::walk_next(playback_frame_info_* frame, bool with_data, uint64_t end_time) {
    if (!frame) return false;
    uint32_t at = window_.position();
    for (;;) {
        record_head_t head;
        if (!read_head(at, &head)) return false;
        fill_frame(head, frame);
        // The signed cast rejects zero and any length of 2^31 or more.
        if (static_cast<int32_t>(head.length) <= 0 || head.time > end_time) return false;
        if (layout_->forward_ok(head.type)) return take_payload(at, head, with_data, frame);

        // An unknown record: the next good one is found by the start code at
        // the beginning of its coded data.
        uint64_t from = uint64_t{at} + layout_->head_size;
        uint32_t next = 0;
        for (;;) {
            uint32_t code = 0;
            if (!window_.find_forward(from, layout_->scan_step, &code)) return false;
            record_head_t found;
            // A lowest of at + 1 keeps the match after the skipped record, so the walk always
            // moves forward; a code with no good record before it is passed over.
            if (record_before_code(code, at + 1, layout_->forward_ok, window_.data_end(), &next,
                                   &found))
                break;
            from = uint64_t{code} + layout_->scan_step;
        }
        at = next;
    }
}

bool playback_manage_t::walk_prev(playback_frame_info_* frame, bool with_data) {
    if (!frame) return false;
    const uint32_t origin = window_.position();
    // A frame before the cursor ends at or before it, and so does the start
    // code of its coded data.
    int64_t from = static_cast<int64_t>(origin) - 4;
    for (;;) {
        uint32_t code = 0;
        if (from < static_cast<int64_t>(data_start_) ||
            !window_.find_backward(from, layout_->scan_step, &code))
            return false;
        uint32_t at = 0;
        record_head_t head;
        // The limit origin admits only records that end by the cursor.
        if (record_before_code(code, data_start_, layout_->backward_ok, origin, &at, &head)) {
            fill_frame(head, frame);
            if (!take_payload(at, head, with_data, frame)) return false;
            // take_payload left the cursor behind the record; putting it back on the head lets
            // read_next return this frame again.
            window_.set_position(at);
            return true;
        }
        from = static_cast<int64_t>(code) - layout_->scan_step;
    }
}

bool playback_manage_t::first_frame_time(bool (*ok)(uint32_t), uint64_t* time) {
    record_head_t head;
    if (!window_.has_buffer() || !read_head(data_start_, &head)) return false;
    if (!ok(head.type) || head.length == 0) return false;
    *time = head.time;
    return true;
}

uint64_t playback_manage_t::cached_base_time(bool (*ok)(uint32_t)) {
    // A failed read leaves first_frame_ set, so each call retries until a good head is seen.
    if (first_frame_) {
        uint64_t t = 0;
        if (first_frame_time(ok, &t)) {
            base_time_ = t;
            first_frame_ = false;
        } else {
            base_time_ = 0;
        }
    }
    return base_time_;
}

void playback_manage_t::read_stream_fields(const unsigned char* header, record_file_info* info) {
    info->video_format = load_u32(header + k_off_video_format);
    info->video_width = load_u32(header + k_off_video_width);
    info->video_height = load_u32(header + k_off_video_height);
    info->video_frame_rate = load_u32(header + k_off_video_rate);
    info->audio_format = load_u32(header + k_off_audio_format);
    info->audio_channels = load_u32(header + k_off_audio_channels);
    info->audio_sample_rate = load_u32(header + k_off_audio_rate);
}
