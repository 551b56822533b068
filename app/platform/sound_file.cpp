#include "app/platform/sound_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace qv::plat {
namespace {

// The read buffer libavformat pulls the memory through.
constexpr int k_io_buffer_bytes = 4096;
// Rates the output plays; a frame outside them is corrupt.
constexpr int k_min_rate = 8000;
constexpr int k_max_rate = 48000;

// The bytes libavformat reads, with its position.
struct MemoryReader {
    const QByteArray* bytes;
    qsizetype at = 0;

    static int read(void* self, uint8_t* buf, int len) {
        auto* r = static_cast<MemoryReader*>(self);
        const qsizetype n = std::min<qsizetype>(len, r->bytes->size() - r->at);
        if (n <= 0) return AVERROR_EOF;
        std::memcpy(buf, r->bytes->constData() + r->at, static_cast<size_t>(n));
        r->at += n;
        return static_cast<int>(n);
    }
    static int64_t seek(void* self, int64_t offset, int whence) {
        auto* r = static_cast<MemoryReader*>(self);
        const int64_t size = r->bytes->size();
        if (whence & AVSEEK_SIZE) return size;
        int64_t to = offset;
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET:
                break;
            case SEEK_CUR:
                to += r->at;
                break;
            case SEEK_END:
                to += size;
                break;
            default:
                return AVERROR(EINVAL);
        }
        if (to < 0 || to > size) return AVERROR(EINVAL);
        r->at = static_cast<qsizetype>(to);
        return to;
    }
};

struct IoFree {
    void operator()(AVIOContext* io) const {
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct InputFree {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// Turns decoded frames into interleaved 16-bit PCM at the first frame's
// rate and channel count, within the cap.
class Converter {
public:
    explicit Converter(qsizetype max_bytes) : max_bytes_(max_bytes) {}

    // False when the frame cannot join the sound (its format changed, or the
    // cap is passed); the sound so far stays.
    bool add(const AVFrame* frame) {
        if (frame->sample_rate < k_min_rate || frame->sample_rate > k_max_rate ||
            frame->ch_layout.nb_channels < 1 || frame->nb_samples <= 0)
            return false;
        if (!swr_) {
            if (!start(frame)) return false;
        } else if (frame->sample_rate != out_.rate ||
                   av_channel_layout_compare(&frame->ch_layout, &in_layout_) != 0) {
            return false;  // a corrupt frame in the middle: keep what came before
        }
        const int room = swr_get_out_samples(swr_.get(), frame->nb_samples);
        if (room < 0) return false;
        const qsizetype frame_bytes = static_cast<qsizetype>(out_.channels) * 2;
        const qsizetype at = out_.pcm.size();
        // room is the most this frame can give: refused before it is allocated.
        if (at + room * frame_bytes > max_bytes_) return over();
        out_.pcm.resize(at + room * frame_bytes);
        auto* dst = reinterpret_cast<uint8_t*>(out_.pcm.data() + at);
        const int got =
            swr_convert(swr_.get(), &dst, room, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        if (got < 0) {
            out_.pcm.resize(at);
            return false;
        }
        out_.pcm.resize(at + got * frame_bytes);
        return true;
    }

    bool overflowed() const { return overflowed_; }
    DecodedSound take() { return std::move(out_); }
    ~Converter() { av_channel_layout_uninit(&in_layout_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

private:
    bool start(const AVFrame* frame) {
        out_.rate = frame->sample_rate;
        out_.channels = frame->ch_layout.nb_channels == 1 ? 1 : 2;
        AVChannelLayout out_layout;
        av_channel_layout_default(&out_layout, out_.channels);
        if (av_channel_layout_copy(&in_layout_, &frame->ch_layout) < 0) return false;
        SwrContext* s = nullptr;
        if (swr_alloc_set_opts2(&s, &out_layout, AV_SAMPLE_FMT_S16, out_.rate, &in_layout_,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr) < 0)
            return false;
        swr_.reset(s);
        return swr_init(s) >= 0;
    }
    bool over() {
        overflowed_ = true;
        return false;
    }

    qsizetype max_bytes_;
    DecodedSound out_;
    AVChannelLayout in_layout_{};
    std::unique_ptr<SwrContext, SwrFree> swr_;
    bool overflowed_ = false;
};

// Hands every frame the decoder has ready to the converter; false to stop.
bool drain(AVCodecContext* codec, AVFrame* frame, Converter& out) {
    for (;;) {
        const int r = avcodec_receive_frame(codec, frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return true;  // a bad frame is skipped
        const bool ok = out.add(frame);
        av_frame_unref(frame);
        if (!ok) return false;
    }
}

}  // namespace

std::optional<DecodedSound> decode_sound(const QByteArray& bytes, qsizetype max_pcm_bytes) {
    if (bytes.isEmpty() || bytes.size() > k_max_sound_file_bytes) return std::nullopt;

    MemoryReader reader{&bytes};
    auto* buffer = static_cast<uint8_t*>(av_malloc(k_io_buffer_bytes));
    if (buffer == nullptr) return std::nullopt;
    std::unique_ptr<AVIOContext, IoFree> io(avio_alloc_context(
        buffer, k_io_buffer_bytes, 0, &reader, &MemoryReader::read, nullptr, &MemoryReader::seek));
    if (!io) {
        av_free(buffer);
        return std::nullopt;
    }

    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) return std::nullopt;
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the MP3 reader, and no protocol but local files should a reader
    // ever try to open another name.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "format_whitelist", "mp3", 0);
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&raw, "", nullptr, &opts);
    av_dict_free(&opts);
    if (opened < 0) return std::nullopt;  // raw is freed by the failed open
    std::unique_ptr<AVFormatContext, InputFree> input(raw);

    // The first audio stream (the MP3 reader makes one). Its rate and
    // channels come from the decoded frames.
    int stream = -1;
    for (unsigned i = 0; i < input->nb_streams && stream < 0; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            stream = static_cast<int>(i);
    if (stream < 0) return std::nullopt;
    const AVCodec* decoder = avcodec_find_decoder(input->streams[stream]->codecpar->codec_id);
    if (decoder == nullptr) return std::nullopt;
    std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(decoder));
    if (!codec ||
        avcodec_parameters_to_context(codec.get(), input->streams[stream]->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return std::nullopt;

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame) return std::nullopt;
    Converter out(max_pcm_bytes);
    bool going = true;
    while (going && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            // A packet the decoder refuses is skipped; the next may be fine.
            if (avcodec_send_packet(codec.get(), packet.get()) >= 0)
                going = drain(codec.get(), frame.get(), out);
        }
        av_packet_unref(packet.get());
    }
    if (going && avcodec_send_packet(codec.get(), nullptr) >= 0)
        drain(codec.get(), frame.get(), out);
    if (out.overflowed()) return std::nullopt;
    DecodedSound sound = out.take();
    if (sound.pcm.isEmpty()) return std::nullopt;
    return sound;
}

}  // namespace qv::plat
