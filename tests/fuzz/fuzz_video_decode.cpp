// The video codec's decode wrapper over a stream of packets (2-byte length,
// then the bytes; media heads included or not, as the input says). Every
// picture answered is read in full, so a plane that does not hold what the
// picture claims is caught.
//
// Made for speed: one codec object and one picture for the process (the
// codec is opened afresh for every input, so no state of one input reaches
// the next), decoding on the calling thread only, and inputs and packet
// counts bounded, so that the target runs at hundreds of inputs a second
// rather than spending its time on object set-up and on huge streams.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/yuv.h"
#include "codec/codec_video.h"

namespace {

// A few packets of a few kilobytes reach every parsing path of a stream
// (parameter sets, slices, errors); longer inputs only decode more slices.
constexpr size_t k_max_input = 16 * 1024;
constexpr int k_max_packets = 32;

struct decoder_t {
    decoder_t() {
        codec.x_new_instance();
        picture.x_new_instance();
    }
    codec_video_r codec;
    yuv_r picture;
};

decoder_t& decoder() {
    // Lives to the process's end: the codec object is the registry's.
    static decoder_t* d = new decoder_t;
    return *d;
}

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
    if (size > k_max_input) size = k_max_input;
    codec_video_r& codec = decoder().codec;
    yuv_r& picture = decoder().picture;
    volatile unsigned sink = 0;
    if (codec.init() == 0) {
        size_t at = 0;
        for (int packets = 0; at + 2 <= size && packets < k_max_packets; ++packets) {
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
    // Everything the input opened is freed within it, so the leak checker
    // has nothing to look at between inputs.
    codec.clean();
    return 0;
}
