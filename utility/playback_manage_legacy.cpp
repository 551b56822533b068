#include "utility/playback_manage_legacy.h"

#include <cctype>
#include <cstring>
#include <limits>

#include "bas/times.h"
#include "utility/utility_errors.h"

using namespace utility::record_format;

namespace {

bool legacy_forward_ok(uint32_t type) {
    return type == 0 || type == 1 || type == 2 || type == 9;
}
bool legacy_backward_ok(uint32_t type) {
    return type == 0 || type == 1 || type == 2;
}
bool video_type(uint32_t type) {
    return type == 0 || type == 1;
}
int32_t legacy_kind(uint32_t type) {
    return static_cast<int32_t>(type);
}

const record_layout_t k_v1_layout{
    k_v1_head_size, 1, false, false, &legacy_forward_ok, &legacy_backward_ok, &legacy_kind};
const record_layout_t k_v2_layout{k_v2_head_size,      1,           false, true, &legacy_forward_ok,
                                  &legacy_backward_ok, &legacy_kind};

// Sizes of the version-1 time texts: start at 68 up to 92, end at 92 up to
// the serial number at 120.
constexpr uint32_t k_v1_start_text_size = k_v1_off_end_text - k_v1_off_start_text;
constexpr uint32_t k_v1_end_text_size = k_v1_off_serial - k_v1_off_end_text;

// "dddd-dd-dd<space>dd:dd:dd", the whole text and nothing else.
bool is_v1_time_text(const unsigned char* field, uint32_t size) {
    static constexpr char k_pattern[] = "dddd-dd-dd dd:dd:dd";
    constexpr size_t n = sizeof k_pattern - 1;
    if (strnlen(reinterpret_cast<const char*>(field), size) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        const int c = field[i];
        const bool ok = k_pattern[i] == 'd'   ? c >= '0' && c <= '9'
                        : k_pattern[i] == ' ' ? std::isspace(c) != 0
                                              : c == k_pattern[i];
        if (!ok) return false;
    }
    return true;
}

}  // namespace

playback_manage_legacy_t::playback_manage_legacy_t(uint32_t version)
    : playback_manage_t(version == 1 ? &k_v1_layout : &k_v2_layout), version_(version) {}

playback_manage_legacy_t::~playback_manage_legacy_t() {
    close();
}

uint64_t playback_manage_legacy_t::header_duration(const unsigned char* header) const {
    if (version_ == 2) {
        const uint64_t start = load_u64(header + k_off_start);
        const uint64_t end = load_u64(header + k_off_end);
        if (end > start) return end - start;
    } else {
        const unsigned char* start_text = header + k_v1_off_start_text;
        const unsigned char* end_text = header + k_v1_off_end_text;
        if (is_v1_time_text(start_text, k_v1_start_text_size) &&
            is_v1_time_text(end_text, k_v1_end_text_size)) {
            char a[k_v1_start_text_size + 1] = {};
            char b[k_v1_end_text_size + 1] = {};
            std::memcpy(a, start_text, k_v1_start_text_size);
            std::memcpy(b, end_text, k_v1_end_text_size);
            // The pattern takes any white space between date and time; the
            // conversion splits at a space.
            a[10] = ' ';
            b[10] = ' ';
            const uint64_t start = times_r::string2time(a);
            const uint64_t end = times_r::string2time(b);
            if (end > start) return (end - start) * 1000;
        }
    }
    // The header's whole seconds, multiplied as the older writers did.
    return static_cast<uint32_t>(load_u32(header + k_off_seconds) * 1000u);
}

int playback_manage_legacy_t::read_end_block() {
    unsigned char block[k_end_block_size];
    if (file_size_ < data_start_ + k_end_block_size) return 0;
    if (!file_.read(file_size_ - k_end_block_size, block, sizeof block)) return k_util_err_short;
    if (std::memcmp(block, "qvv", 3) != 0) return 0;
    const uint32_t end = load_u32(block + k_end_block_tag_size);
    // The frames end where the block says, which must be inside the file,
    // behind the header and in front of the block itself.
    if (end >= file_size_ || end < data_start_ || end > file_size_ - k_end_block_size)
        return k_util_err_short;
    data_length_ = end - data_start_;
    return 0;
}

bool playback_manage_legacy_t::scan_duration(uint64_t* duration) {
    record_head_t first;
    if (!read_head(data_start_, &first)) return false;
    // The last frame whose coded data starts with a start code.
    const uint32_t end = data_start_ + data_length_;
    for (int64_t from = static_cast<int64_t>(end) - 4;;) {
        uint32_t code = 0;
        if (from < static_cast<int64_t>(data_start_) || !window_.find_backward(from, 1, &code))
            return false;
        uint32_t at = 0;
        record_head_t last;
        if (record_before_code(code, data_start_, &legacy_backward_ok, end, &at, &last)) {
            if (version_ == 1) {
                // Version-1 times are 32-bit and may have wrapped.
                *duration = static_cast<uint32_t>(last.time - first.time);
            } else {
                if (last.time < first.time) return false;
                *duration = last.time - first.time;
            }
            return true;
        }
        from = static_cast<int64_t>(code) - 1;
    }
}

int playback_manage_legacy_t::open(const char* path, record_file_info* info) {
    first_frame_ = true;
    if (!path || !info) return k_util_err_argument;
    const uint32_t header_size = version_ == 1 ? k_v1_header_size : k_v2_header_size;
    unsigned char header[k_v1_header_size];
    if (const int r = open_file(path, header_size, header)) return r;

    info->version = version_;
    read_stream_fields(header, info);
    copy_text(info->name, header + (version_ == 1 ? k_v1_off_name : k_off_name));
    copy_text(info->serial, header + (version_ == 1 ? k_v1_off_serial : k_off_serial));

    // Where the frames end comes first: the duration scan must not take the
    // end block for frame data.
    if (const int r = read_end_block()) {
        close();
        return r;
    }
    window_.attach(&file_, data_start_, data_start_ + data_length_);

    uint64_t duration = header_duration(header);
    if (duration == 0 && !scan_duration(&duration)) duration = 0;
    if (duration == 0) {
        close();
        return k_util_err_not_record;
    }
    info->duration = duration;
    window_.fill(data_start_);
    return 0;
}

void playback_manage_legacy_t::close() {
    file_.close();
    window_.release();
    file_size_ = 0;
    data_length_ = 0;
}

bool playback_manage_legacy_t::resync() {
    const uint32_t end = data_start_ + data_length_;
    const uint32_t head_size = layout_->head_size;
    for (int64_t from = static_cast<int64_t>(window_.position()) - 1;;) {
        uint32_t code = 0;
        if (from < static_cast<int64_t>(data_start_) || !window_.find_backward(from, 1, &code))
            return false;
        from = static_cast<int64_t>(code) - 1;
        uint32_t at = 0;
        record_head_t head;
        if (!record_before_code(code, data_start_, &video_type, end, &at, &head)) continue;
        // A video frame followed by another good record, or by the end of
        // the frames, is a frame boundary rather than bytes inside a
        // payload. Audio may follow: it sits between the video frames of
        // every recording with sound.
        const uint64_t next = uint64_t{at} + head_size + head.length;
        record_head_t after;
        if (next != end &&
            (next + head_size > end || !read_head(static_cast<uint32_t>(next), &after) ||
             !legacy_forward_ok(after.type) || after.length == 0 ||
             next + head_size + after.length > end))
            continue;
        window_.set_position(at);
        return true;
    }
}

bool playback_manage_legacy_t::seek(double percent) {
    if (!(percent >= 0 && percent <= 100)) return false;
    const uint32_t target =
        data_start_ + static_cast<uint32_t>(static_cast<double>(data_length_) * percent / 100);
    window_.fill(target);
    // Nothing before the target starts a frame: play from the first.
    if (!resync()) window_.fill(data_start_);
    return true;
}

bool playback_manage_legacy_t::read_next(playback_frame_info_* frame, bool with_data) {
    return walk_next(frame, with_data, std::numeric_limits<uint64_t>::max());
}

bool playback_manage_legacy_t::read_prev(playback_frame_info_* frame, bool with_data) {
    return walk_prev(frame, with_data);
}

uint64_t playback_manage_legacy_t::base_time() {
    return cached_base_time(&legacy_forward_ok);
}
