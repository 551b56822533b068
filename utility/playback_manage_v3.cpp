#include "utility/playback_manage_v3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "utility/record_index.h"
#include "utility/utility_errors.h"

using namespace utility::record_format;

namespace {

bool v3_forward_ok(uint32_t type) {
    return type == 0 || type == 1 || type == 2 || type == 5 || type == 6 || type == 9;
}
bool v3_backward_ok(uint32_t type) {
    return type == 0 || type == 1 || type == 2 || type == 5 || type == 6;
}
int32_t v3_kind(uint32_t type) {
    switch (type) {
        case QV_V3_FRAME_VIDEO:
            return k_frame_kind_video;
        case QV_V3_FRAME_KEY:
        case QV_V3_FRAME_KEY_PIECE:
            return k_frame_kind_key;
        case QV_V3_FRAME_AUDIO_5:
        case QV_V3_FRAME_AUDIO_6:
            return k_frame_kind_audio;
        case QV_V3_FRAME_OTHER:
            return k_frame_kind_other;
        default:
            return k_frame_kind_unknown;
    }
}

const record_layout_t k_v3_layout{k_v3_head_size, k_v3_alignment,  true,    true,
                                  &v3_forward_ok, &v3_backward_ok, &v3_kind};

// Entries rebuilt for an unfinished recording: one per 3 s, so this covers
// more than a year; later stretches seek to the last entry.
constexpr size_t k_max_rebuilt_entries = 16u * 1024 * 1024;

}  // namespace

playback_manage_v3_t::playback_manage_v3_t() : playback_manage_t(&k_v3_layout) {}

playback_manage_v3_t::~playback_manage_v3_t() {
    close();
}

int playback_manage_v3_t::open(const char* path, record_file_info* info) {
    first_frame_ = true;
    if (!path || !info) return k_util_err_argument;
    unsigned char header[k_v3_header_size];
    if (const int r = open_file(path, k_v3_header_size, header)) return r;

    info->version = 3;
    read_stream_fields(header, info);
    copy_text(info->name, header + k_off_name);
    copy_text(info->serial, header + k_off_serial);

    const uint64_t start = load_u64(header + k_off_start);
    const uint64_t end = load_u64(header + k_off_end);
    if (start == 0 && end == 0) return open_unfinished(info);
    if (end <= start) {
        close();
        return k_util_err_not_record;
    }
    duration_ = end - start;
    info->duration = duration_;

    unsigned char tail[4];
    if (!file_.read(file_size_ - 4, tail, sizeof tail)) {
        close();
        return k_util_err_short;
    }
    index_size_ = load_u32(tail);
    if (index_size_ >= file_size_) {
        close();
        return k_util_err_short;
    }
    if (uint64_t{data_length_} < uint64_t{index_size_} + 4) {
        close();
        return k_util_err_not_record;
    }
    // The entries stay in the file and are read when a seek needs one, so a
    // damaged size costs no memory.
    data_length_ -= index_size_ + 4;
    index_at_ = data_start_ + data_length_;
    index_count_ = index_size_ / 4;
    window_.attach(&file_, data_start_, data_start_ + data_length_);
    window_.fill(data_start_);
    return 0;
}

uint32_t playback_manage_v3_t::index_behind_frames() {
    unsigned char tail[4];
    if (file_size_ < k_v3_header_size + 4 || !file_.read(file_size_ - 4, tail, sizeof tail))
        return 0;
    const uint32_t size = load_u32(tail);
    if (size % 4 != 0 || uint64_t{size} + 4 > file_size_ - k_v3_header_size) return 0;
    const uint32_t frames_end = file_size_ - 4 - size;
    // The writer's first entry is always the first record; every entry is a
    // record offset inside the frames.
    _QV_VIDEO_INDEX chunk[1024];
    for (uint32_t done = 0; done < size / 4;) {
        const uint32_t n = std::min<uint32_t>(size / 4 - done, 1024);
        if (!file_.read(frames_end + uint64_t{done} * 4, chunk, n * 4)) return 0;
        if (done == 0 && chunk[0] != 0) return 0;
        for (uint32_t i = 0; i < n; ++i)
            if (chunk[i] % k_v3_alignment != 0 || chunk[i] >= frames_end - k_v3_header_size)
                return 0;
        done += n;
    }
    return frames_end;
}

int playback_manage_v3_t::open_unfinished(record_file_info* info) {
    // Only a boundary the frames actually reach counts as the start of an
    // index: the last bytes of a cut-off file may look like one by chance.
    const uint32_t index_at = index_behind_frames();
    window_.attach(&file_, data_start_, file_size_);

    utility::record_index_builder_t rebuilt;
    uint64_t last_time = 0;
    uint32_t at = data_start_;
    // Frames are taken while whole records follow one another; the first
    // damaged or cut-off record ends the recording.
    for (;;) {
        record_head_t head;
        if (at == index_at) break;
        if (uint64_t{at} + k_v3_head_size > file_size_ || !read_head(at, &head)) break;
        if (!v3_forward_ok(head.type) || head.length == 0 || head.length > k_max_frame_bytes) break;
        const uint64_t next = uint64_t{at} + k_v3_head_size + padded_length(head.length);
        if (next > file_size_) break;
        if (rebuilt.entries().size() < k_max_rebuilt_entries)
            rebuilt.add_frame(head.type, head.time, head.time, at - data_start_);
        last_time = std::max(last_time, head.time);
        at = static_cast<uint32_t>(next);
    }
    // A single instant is no recording, as for a finished file.
    if (at == data_start_ || last_time == 0) {
        close();
        return k_util_err_not_record;
    }
    data_length_ = at - data_start_;
    duration_ = last_time;
    info->duration = duration_;
    rebuilt_ = rebuilt.entries();
    index_count_ = static_cast<uint32_t>(rebuilt_.size());
    index_size_ = index_count_ * 4;
    window_.attach(&file_, data_start_, at);
    window_.fill(data_start_);
    return 0;
}

bool playback_manage_v3_t::index_entry(uint32_t i, _QV_VIDEO_INDEX* entry) {
    if (i >= index_count_) return false;
    if (!rebuilt_.empty()) {
        *entry = rebuilt_[i];
        return true;
    }
    unsigned char raw[4];
    if (!file_.read(index_at_ + uint64_t{i} * 4, raw, sizeof raw)) return false;
    *entry = load_u32(raw);
    return true;
}

void playback_manage_v3_t::close() {
    file_.close();
    window_.release();
    rebuilt_.clear();
    index_count_ = 0;
    index_size_ = 0;
    file_size_ = 0;
    data_length_ = 0;
}

bool playback_manage_v3_t::seek(double percent) {
    if (!(percent >= 0 && percent <= 100)) return false;
    const uint64_t t = static_cast<uint64_t>(static_cast<double>(duration_) * percent / 100);
    _QV_VIDEO_INDEX entry = 0;
    if (index_count_ > 0) {
        const uint64_t i = std::min<uint64_t>(t / k_index_interval_ms, index_count_ - 1);
        // An entry must name a record inside the frames.
        if (!index_entry(static_cast<uint32_t>(i), &entry) || entry >= data_length_ ||
            entry % k_v3_alignment != 0)
            entry = 0;
    }
    window_.fill(data_start_ + entry);
    return true;
}

bool playback_manage_v3_t::read_next(playback_frame_info_* frame, bool with_data) {
    return walk_next(frame, with_data, duration_);
}

bool playback_manage_v3_t::read_prev(playback_frame_info_* frame, bool with_data) {
    return walk_prev(frame, with_data);
}

uint64_t playback_manage_v3_t::base_time() {
    return cached_base_time(&v3_backward_ok);
}
