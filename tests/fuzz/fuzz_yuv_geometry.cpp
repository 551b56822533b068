// Picture geometry arithmetic: allocations of arbitrary sizes, windows of
// arbitrary origin and size into a real picture, and the conversions and
// copies of those windows, which must stay inside the parent's planes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/yuv.h"

namespace {

class reader {
public:
    reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int32_t i32() {
        int32_t v = 0;
        const size_t n = size_ - at_ < 4 ? size_ - at_ : 4;
        std::memcpy(&v, data_ + at_, n);
        at_ += n;
        return v;
    }
    int small(int limit) { return static_cast<int>(static_cast<uint32_t>(i32()) % limit); }
    bool more() const { return at_ < size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Largest parent side: big enough for odd shapes, small enough to convert fast.
constexpr int k_max_side = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader in(data, size);
    yuv_r scratch;
    scratch.x_new_instance();
    // Any four integers: refused or allocated, never overflowing.
    const int aw = in.i32(), ah = in.i32(), ays = in.i32(), auv = in.i32();
    if (scratch.alloc_pic(aw, ah, ays, auv)) {
        if (scratch.width() != aw || scratch.ystripe() != ays) __builtin_trap();
    } else if (scratch.ydata() || scratch.width() != 0) {
        __builtin_trap();
    }

    // A parent with exactly sized planes of its own.
    const int w = in.small(k_max_side) + 1, h = in.small(k_max_side) + 1;
    const int ys = w + in.small(16), us = w / 2 + in.small(16), vs = w / 2 + in.small(16);
    std::vector<uint8_t> y(static_cast<size_t>(ys) * h, 1), u(static_cast<size_t>(us) * (h / 2), 2),
        v(static_cast<size_t>(vs) * (h / 2), 3);
    yuv_r parent, window, copy;
    parent.x_new_instance();
    window.x_new_instance();
    copy.x_new_instance();
    parent.refer_data(w, h, ys, us, vs, y.data(), u.data(), v.data());
    while (in.more()) {
        window.refer_sub_image(parent, in.i32(), in.i32(), in.i32(), in.i32());
        const int ww = window.width(), wh = window.height();
        if (ww < 0 || wh < 0 || ww > w || wh > h) __builtin_trap();
        std::vector<uint8_t> out(static_cast<size_t>(ww) * 4 * (wh > 0 ? wh : 1) + 1);
        window.yuv2rgb(out.data(), ww * 4, k_bitmap_bgr0_1, false);
        window.yuv2rgb(out.data(), ww * 2, k_bitmap_rgb565, false);
        copy.clone(window);
        // A window of a window, then of itself.
        window.refer_sub_image(window, in.small(64), in.small(64), in.i32(), in.i32());
        window.refer_sub_image(copy, in.i32(), in.i32(), in.i32(), in.i32());
        copy.refer_sub_image(copy, in.small(8), in.small(8), in.i32(), in.i32());
        copy.yuv2rgb(out.data(), ww * 4, k_bitmap_bgr0_1, false);  // no larger than the window
    }
    copy.release();
    window.release();
    parent.release();
    scratch.release();
    return 0;
}
