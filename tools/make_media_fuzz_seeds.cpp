// Writes the seed corpora of the media fuzz targets (audio_decode,
// video_decode, bitmap_decode, yuv_geometry) under tests/fuzz/corpus/. The
// H.264 and AAC seeds come from the real encoders, so the fuzzers start from
// streams that decode. Build it against a build folder's modules, from the
// repository root:
//
//   B=<build folder>
//   g++ -std=c++20 -I. -Itests tools/make_media_fuzz_seeds.cpp -o /tmp/make_seeds \
//     -Wl,--whole-archive $B/codec/libcodec.a $B/bitmap/libbitmap.a $B/bas/libbas.a \
//     -Wl,--no-whole-archive $(pkg-config --libs libavcodec libavutil speex speexdsp faad2) \
//     -lboost_thread -ltinyxml -lpthread   # plus -fsanitize=address,undefined for a QV_SANITIZE
//     build
//   /tmp/make_seeds tests/fuzz/corpus

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/picture_types.h"
#include "codec/codec_audio.h"
#include "codec/support/h264_clip.h"

namespace {

using bytes = std::vector<uint8_t>;

// Returns true only when every byte is written and the close succeeds; the file is closed even
// when the write falls short.
bool write_file(const std::string& path, const bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// Keeps only the low 16 bits of v, high byte first: 300 is written as 0x01 0x2C.
void append_u16_be(bytes& out, size_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A 440 Hz sine at amplitude 6000 as 16-bit samples in host byte order; first continues the phase,
// so successive frames join without a jump (frame i of 160 samples starts at sample 160 * i).
bytes tone(int rate, int samples, int first) {
    bytes out(static_cast<size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        const int16_t s =
            static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * (first + i) / rate));
        std::memcpy(&out[2 * i], &s, 2);
    }
    return out;
}

// Packets of an audio seed: (room byte, length / 4 byte, bytes).
void append_audio_packet(bytes& seed, const bytes& packet, uint8_t room) {
    bytes p = packet;
    // Zero-pads the packet to a multiple of 4 because the length byte counts 4-byte units: 13
    // bytes become 16, with length byte 4; 255 units cap a packet at 1020 bytes.
    p.resize((p.size() + 3) / 4 * 4, 0);
    seed.push_back(room);
    seed.push_back(static_cast<uint8_t>(p.size() / 4));
    seed.insert(seed.end(), p.begin(), p.end());
}

// The seed opens with the type and rate selector bytes, then holds one packet per successful
// encode call; a frame is 20 ms (rate / 50, so 160 samples or 320 bytes at 8000 Hz).
bytes encoded_audio(EAudioCodeType type, int rate, int calls, int seed_type, int seed_rate) {
    codec_audio_r c;
    c.x_new_instance();
    c.set_code_type(type);
    c.init();
    bytes seed = {static_cast<uint8_t>(seed_type), static_cast<uint8_t>(seed_rate)};
    const int frame = rate / 50;
    for (int i = 0; i < calls; ++i) {
        const bytes in = tone(rate, frame, i * frame);
        bytes out(1024);
        int length = 1024;
        // length goes in as the buffer's room and comes back as the encoded size; failed, empty or
        // over-1020-byte results are skipped, so a seed can hold fewer packets than calls.
        if (c.encode(out.data(), &length, in.data(), static_cast<int>(in.size()), rate) == 0 &&
            length > 0 && length <= 1020) {
            out.resize(static_cast<size_t>(length));
            append_audio_packet(seed, out, 255);
        }
    }
    c.release();
    return seed;
}

bool audio_seeds(const std::string& dir) {
    bool ok = true;
    // Type selectors follow the fuzz target's table: pcm8, speex, aac, a-law, mu-law.
    ok &= write_file(dir + "/speex_nb", encoded_audio(k_audio_speex, 8000, 6, 1, 0));
    ok &= write_file(dir + "/speex_wb", encoded_audio(k_audio_speex, 16000, 6, 1, 1));
    ok &= write_file(dir + "/aac", encoded_audio(k_audio_aac, 8000, 40, 2, 0));
    ok &= write_file(dir + "/alaw", encoded_audio(k_audio_alaw, 8000, 2, 3, 0));
    ok &= write_file(dir + "/ulaw", encoded_audio(k_audio_ulaw, 8000, 2, 4, 1));
    // The pcm8 seed is written by hand: two header bytes, a 160-byte packet with room byte 20
    // (length byte 40) and a 320-byte packet with room byte 255 (length byte 80).
    bytes pcm = {0, 0};
    append_audio_packet(pcm, bytes(160, 0x40), 20);
    append_audio_packet(pcm, bytes(320, 0x7F), 255);
    ok &= write_file(dir + "/pcm8", pcm);
    return ok;
}

bool video_seeds(const std::string& dir) {
    // Each packet of the small encoded clip is stored with a two-byte big-endian length prefix in
    // two files: once behind the fixed 16-byte head, once bare.
    media_test::h264_clip clip;
    if (!media_test::make_h264_clip(64, 48, 6, &clip, 3)) return false;
    const uint8_t head[16] = {0x51, 0x56, 0x00, 0x00, 0x01, 0x65, 0, 0, 0x10, 0, 0, 0, 1, 0, 0, 0};
    bytes headed, plain;
    for (const auto& p : clip.packets) {
        const bytes h = media_test::with_media_head(p, head);
        append_u16_be(headed, h.size());
        headed.insert(headed.end(), h.begin(), h.end());
        append_u16_be(plain, p.size());
        plain.insert(plain.end(), p.begin(), p.end());
    }
    return write_file(dir + "/clip_with_heads", headed) && write_file(dir + "/clip_plain", plain);
}

// The header is followed by a four-byte copy of biSizeImage and then the pixel bytes; rows get no
// padding, so 4 x -4 at 32 bits gives 16-byte rows and 64 bytes, and 6 x 3 at 16 bits gives
// 12-byte rows and 36 bytes.
bytes bitmap_seed(int width, int height, int bits) {
    QV_BITMAPINFOHEADER_EX h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bits);
    const int row = width * bits / 8;
    const int abs_height = height < 0 ? -height : height;
    h.biSizeImage = static_cast<uint32_t>(row * abs_height);
    h.red_mask = k_rgb565_red_mask;
    h.green_mask = k_rgb565_green_mask;
    h.blue_mask = k_rgb565_blue_mask;
    bytes seed(sizeof h + 4);
    std::memcpy(seed.data(), &h, sizeof h);
    const int32_t size = static_cast<int32_t>(h.biSizeImage);
    std::memcpy(seed.data() + sizeof h, &size, 4);
    // Pixel bytes are i * 7 cut to 8 bits: byte 36 is 252 and byte 37 is 3.
    for (uint32_t i = 0; i < h.biSizeImage; ++i) seed.push_back(static_cast<uint8_t>(i * 7));
    return seed;
}

bool bitmap_seeds(const std::string& dir) {
    return write_file(dir + "/bgr0_top_down", bitmap_seed(4, -4, 32)) &&
           write_file(dir + "/rgb565_bottom_up", bitmap_seed(6, 3, 16));
}

bool geometry_seeds(const std::string& dir) {
    // Copies each value as 4 bytes in host byte order, so the window seed is 68 bytes and the
    // extremes seed 52.
    auto ints = [](std::initializer_list<int32_t> v) {
        bytes b(v.size() * 4);
        std::memcpy(b.data(), v.begin(), b.size());
        return b;
    };
    return write_file(dir + "/window",
                      ints({64, 48, 64, 32, 99, 47, 3, 5, 7, 101, 10, 700, 100, 3, 4, -1, -1})) &&
           write_file(dir + "/extremes", ints({INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 255, 255,
                                               9, 9, 9, -5, INT32_MIN, INT32_MAX, INT32_MAX}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    // The && chain stops at the first failing group, so later folders get no seeds; write_file
    // makes no folders, so each must already exist under root.
    const bool ok = audio_seeds(root + "/audio_decode") && video_seeds(root + "/video_decode") &&
                    bitmap_seeds(root + "/bitmap_decode") && geometry_seeds(root + "/yuv_geometry");
    if (!ok) std::fprintf(stderr, "could not write every seed (do the folders exist?)\n");
    return ok ? 0 : 1;
}
