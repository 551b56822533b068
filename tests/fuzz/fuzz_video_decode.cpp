// The video codec's decode wrapper over a stream of packets (2-byte length,
// then the bytes; media heads included or not, as the input says). Every
// picture answered is read in full, so a plane that does not hold what the
// picture claims is caught.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/yuv.h"
#include "codec/codec_video.h"

namespace {

// Reads every visible byte of a plane; the sum keeps the reads alive.
unsigned touch(const void* plane, int stride, int width, int rows) {
    unsigned sum = 0;
    const uint8_t* p = static_cast<const uint8_t*>(plane);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c) sum += p[static_cast<ptrdiff_t>(r) * stride + c];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    codec_video_r codec;
    codec.x_new_instance();
    yuv_r picture;
    picture.x_new_instance();
    volatile unsigned sink = 0;
    if (codec.init() == 0) {
        size_t at = 0;
        while (at + 2 <= size) {
            size_t length = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
            at += 2;
            if (length > size - at) length = size - at;
            std::vector<uint8_t> packet(data + at, data + at + length);
            at += length;
            if (codec.decode(&picture, packet.data(), static_cast<int>(packet.size())) != 0)
                continue;
            const int w = picture.width(), h = picture.height();
            sink = sink + touch(picture.ydata(), picture.ystripe(), w, h);
            sink = sink + touch(picture.udata(), picture.ustripe(), (w + 1) / 2, (h + 1) / 2);
            sink = sink + touch(picture.vdata(), picture.vstripe(), (w + 1) / 2, (h + 1) / 2);
        }
    }
    picture.release();
    codec.release();
    return 0;
}
