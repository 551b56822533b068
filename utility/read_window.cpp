/*
 * Keeps one buffer of up to k_window_size bytes loaded from the file region data_start_ to
 * data_end_, plus a cursor inside that region. attach sets the region without reading, and fill
 * moves the cursor and loads around it. bytes and copy serve reads, reloading through load when
 * the requested span is not covered, and the two find functions scan for the start code. load
 * reuses whatever part of the old window overlaps the new one.
 */
#include "utility/read_window.h"

#include <algorithm>
#include <cstring>

#include "utility/record_format.h"

namespace utility {

using record_format::k_start_code;
using record_format::load_u32;

void read_window_t::attach(const CFileReader* file, uint32_t data_start, uint32_t data_end) {
    file_ = file;
    data_start_ = data_start;
    // An end before the start gives an empty region rather than a wrapped one.
    data_end_ = std::max(data_start, data_end);
    loaded_off_ = data_start;
    loaded_len_ = 0;
    cursor_ = data_start;
}

void read_window_t::release() {
    buffer_.reset();
    file_ = nullptr;
    loaded_off_ = loaded_len_ = cursor_ = data_start_ = data_end_ = 0;
}

bool read_window_t::fill(uint32_t offset) {
    if (!buffer_) buffer_.reset(static_cast<unsigned char*>(mem_zalloc(k_window_size)));
    if (offset > data_end_ || offset < data_start_) return false;
    cursor_ = offset;
    // The end itself is a valid cursor, with nothing to load.
    if (offset == data_end_) return true;
    // Loads the 4 bytes at the cursor, or fewer near the end.
    return load(offset, std::min<uint32_t>(4, data_end_ - offset), false);
}

bool read_window_t::load(uint32_t offset, uint32_t n, bool backward) {
    if (!file_ || n > k_window_size) return false;
    if (offset < data_start_ || uint64_t{offset} + n > data_end_) return false;
    if (!buffer_) buffer_.reset(static_cast<unsigned char*>(mem_zalloc(k_window_size)));

    // Keep up to half a window of what lies behind the walk.
    const uint32_t keep = std::min(k_half_size, k_window_size - n);
    uint64_t begin;
    if (backward) {
        const uint64_t end = std::min<uint64_t>(data_end_, uint64_t{offset} + n + keep);
        begin = end > uint64_t{data_start_} + k_window_size ? end - k_window_size : data_start_;
    } else {
        begin = offset > uint64_t{data_start_} + keep ? offset - keep : data_start_;
    }
    const uint64_t len = std::min<uint64_t>(k_window_size, data_end_ - begin);

    // Bytes already loaded move to their new place; only the rest is read.
    unsigned char* buf = buffer_.get();
    const uint64_t old_begin = loaded_off_;
    const uint64_t old_end = old_begin + loaded_len_;
    const uint64_t keep_begin = std::max(begin, old_begin);
    const uint64_t keep_end = std::min(begin + len, old_end);
    // Cleared first, so a failed read leaves nothing counted as loaded.
    loaded_len_ = 0;
    bool ok = true;
    if (keep_begin < keep_end) {
        // memmove, because the old and new places may overlap.
        std::memmove(buf + (keep_begin - begin), buf + (keep_begin - old_begin),
                     keep_end - keep_begin);
        if (keep_begin > begin) ok = file_->read(begin, buf, keep_begin - begin);
        if (ok && keep_end < begin + len)
            ok = file_->read(keep_end, buf + (keep_end - begin), begin + len - keep_end);
    } else {
        ok = file_->read(begin, buf, len);
    }
    if (!ok) return false;
    loaded_off_ = static_cast<uint32_t>(begin);
    loaded_len_ = static_cast<uint32_t>(len);
    return true;
}

// The pointer stays valid only until the next load moves the buffer's contents.
const unsigned char* read_window_t::bytes(uint32_t offset, uint32_t n, bool backward) {
    if (!covers(offset, n) && !load(offset, n, backward)) return nullptr;
    return buffer_.get() + (offset - loaded_off_);
}

bool read_window_t::copy(uint32_t offset, void* out, uint32_t n) {
    if (n == 0) return true;
    if (n <= k_window_size) {
        const unsigned char* p = bytes(offset, n);
        if (!p) return false;
        std::memcpy(out, p, n);
        return true;
    }
    // Copies larger than the window skip the buffer and read straight from the file, within the
    // region.
    if (!file_ || offset < data_start_ || uint64_t{offset} + n > data_end_) return false;
    return file_->read(offset, out, n);
}

bool read_window_t::find_forward(uint64_t from, uint32_t step, uint32_t* found) {
    if (step == 0) return false;
    if (from < data_start_) from = data_start_;
    uint64_t p = from;
    while (p + 4 <= data_end_) {
        if (!covers(p, 4) && !load(static_cast<uint32_t>(p), 4, false)) return false;
        const unsigned char* buf = buffer_.get();
        const uint64_t end = uint64_t{loaded_off_} + loaded_len_;
        // Scans to the end of what is loaded, then the outer loop loads the next stretch starting
        // at p.
        for (; p + 4 <= end; p += step) {
            if (load_u32(buf + (p - loaded_off_)) == k_start_code) {
                *found = static_cast<uint32_t>(p);
                return true;
            }
        }
    }
    return false;
}

bool read_window_t::find_backward(int64_t from, uint32_t step, uint32_t* found) {
    if (step == 0) return false;
    int64_t p = from;
    // A start code must lie wholly inside the region.
    while (p >= 0 && static_cast<uint64_t>(p) + 4 > data_end_) p -= step;
    while (p >= static_cast<int64_t>(data_start_)) {
        if (!covers(static_cast<uint64_t>(p), 4) && !load(static_cast<uint32_t>(p), 4, true))
            return false;
        const unsigned char* buf = buffer_.get();
        const int64_t low = std::max<int64_t>(loaded_off_, data_start_);
        for (; p >= low; p -= step) {
            if (load_u32(buf + (p - loaded_off_)) == k_start_code) {
                *found = static_cast<uint32_t>(p);
                return true;
            }
        }
    }
    return false;
}

}  // namespace utility
