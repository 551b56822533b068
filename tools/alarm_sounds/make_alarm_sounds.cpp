// Makes the four alarm sounds the application carries: 叮咚 (a two-tone
// chime), 滴滴 (two short beeps), 警笛 (a siren rising and falling twice) and
// 铃声 (a bell ringing twice). Each is synthesised here and encoded as a
// small mono MP3 (22050 Hz, 64 kbit/s) through libavcodec's LAME encoder.
//
// Regenerate (needs libmp3lame, which Debian's libavcodec carries):
//   cmake -S tools/alarm_sounds -B build/alarm_sounds -G Ninja
//   cmake --build build/alarm_sounds
//   build/alarm_sounds/make_alarm_sounds app/records/alarms/sounds
// The tests of the sound player hold the lengths given here.

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {

constexpr int k_rate = 22050;
constexpr int k_bit_rate = 64000;
// Peak level of every sound: loud enough to notice, headroom for the encoder.
constexpr float k_peak = 0.7f;
constexpr double k_pi = 3.14159265358979323846;

using Samples = std::vector<float>;

Samples silence(double seconds) {
    return Samples(static_cast<size_t>(seconds * k_rate), 0.0f);
}

// Attack and release ramps keep every edge free of clicks.
double ramp(double t, double start, double end, double attack, double release) {
    if (t < start || t > end) return 0.0;
    double g = 1.0;
    if (t - start < attack) g = (t - start) / attack;
    if (end - t < release) g = std::min(g, (end - t) / release);
    return g;
}

// A struck bar: a few partials, each dying away, the higher ones sooner.
void add_strike(Samples& s, double at, double f, double gain) {
    struct Partial {
        double ratio, level, decay;
    };
    static const Partial partials[] = {
        {1.0, 1.0, 0.55}, {2.0, 0.35, 0.30}, {3.0, 0.12, 0.18}, {4.16, 0.05, 0.10}};
    for (size_t i = static_cast<size_t>(at * k_rate); i < s.size(); ++i) {
        const double t = static_cast<double>(i) / k_rate - at;
        const double attack = std::min(1.0, t / 0.004);
        double v = 0.0;
        for (const Partial& p : partials)
            v += p.level * std::exp(-t / p.decay) * std::sin(2 * k_pi * f * p.ratio * t);
        s[i] += static_cast<float>(gain * attack * v);
    }
}

Samples chime() {  // 叮咚: E5 then C5
    Samples s = silence(1.6);
    add_strike(s, 0.0, 659.25, 1.0);
    add_strike(s, 0.5, 523.25, 1.0);
    return s;
}

Samples beeps() {  // 滴滴: two short A5 beeps
    Samples s = silence(0.8);
    for (double start : {0.05, 0.35})
        for (size_t i = 0; i < s.size(); ++i) {
            const double t = static_cast<double>(i) / k_rate;
            const double g = ramp(t, start, start + 0.17, 0.008, 0.03);
            if (g > 0.0)
                s[i] += static_cast<float>(
                    g * (std::sin(2 * k_pi * 880.0 * t) + 0.2 * std::sin(2 * k_pi * 1760.0 * t)));
        }
    return s;
}

Samples siren() {  // 警笛: 700 Hz up to 1100 Hz and back, twice
    Samples s = silence(2.0);
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / k_rate;
        const double f = 700.0 + 400.0 * (0.5 - 0.5 * std::cos(2 * k_pi * t / 1.0));
        phase += 2 * k_pi * f / k_rate;
        const double g = ramp(t, 0.0, 2.0, 0.02, 0.08);
        s[i] = static_cast<float>(g * (std::sin(phase) + 0.25 * std::sin(3 * phase)));
    }
    return s;
}

Samples ring() {  // 铃声: a bell's clapper rattling on C6 and E6, twice
    Samples s = silence(1.7);
    for (double start : {0.0, 0.9})
        for (size_t i = 0; i < s.size(); ++i) {
            const double t = static_cast<double>(i) / k_rate;
            const double g = ramp(t, start, start + 0.7, 0.01, 0.1);
            if (g <= 0.0) continue;
            const double rattle = 0.55 + 0.45 * std::sin(2 * k_pi * 20.0 * (t - start));
            s[i] += static_cast<float>(
                g * rattle *
                (std::sin(2 * k_pi * 1046.5 * t) + 0.7 * std::sin(2 * k_pi * 1318.5 * t)));
        }
    return s;
}

// Brings the peak to k_peak and fades the last moments out, so a sound
// still ringing at its end (the chime) stops without a click.
void finish(Samples& s) {
    float peak = 0.0f;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    if (peak > 0.0f)
        for (float& v : s) v *= k_peak / peak;
    const size_t fade = static_cast<size_t>(0.15 * k_rate);
    for (size_t i = 0; i < fade && i < s.size(); ++i)
        s[s.size() - 1 - i] *= static_cast<float>(i) / fade;
}

bool check(int r, const char* what) {
    if (r >= 0) return true;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(r, text, sizeof text);
    std::fprintf(stderr, "%s: %s\n", what, text);
    return false;
}

// Hands the encoder's packets to the file.
bool write_packets(AVCodecContext* enc, AVFormatContext* out, AVStream* st, AVPacket* pkt) {
    for (;;) {
        const int r = avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (!check(r, "encode")) return false;
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        if (!check(av_interleaved_write_frame(out, pkt), "write")) return false;
    }
}

bool encode(const Samples& samples, const std::string& path) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
    if (codec == nullptr) {
        std::fprintf(stderr, "libavcodec has no libmp3lame encoder\n");
        return false;
    }
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->sample_rate = k_rate;
    enc->bit_rate = k_bit_rate;
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->time_base = {1, k_rate};
    av_channel_layout_default(&enc->ch_layout, 1);
    AVFormatContext* out = nullptr;
    bool ok = check(avformat_alloc_output_context2(&out, nullptr, "mp3", path.c_str()), "muxer") &&
              check(avcodec_open2(enc, codec, nullptr), "encoder");
    AVStream* st = ok ? avformat_new_stream(out, nullptr) : nullptr;
    ok = ok && st != nullptr && check(avcodec_parameters_from_context(st->codecpar, enc), "params");
    if (ok) st->time_base = {1, k_rate};
    ok = ok && check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), path.c_str());
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "id3v2_version", "0", 0);  // no tag: the sound only
    ok = ok && check(avformat_write_header(out, &opts), "header");
    av_dict_free(&opts);

    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    for (size_t at = 0; ok && at < samples.size(); at += static_cast<size_t>(enc->frame_size)) {
        frame->nb_samples = enc->frame_size;
        frame->format = enc->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        ok = check(av_frame_get_buffer(frame, 0), "frame");
        if (!ok) break;
        auto* dst = reinterpret_cast<float*>(frame->data[0]);
        // The last frame is filled up with silence: the encoder takes whole
        // frames only.
        for (int i = 0; i < enc->frame_size; ++i)
            dst[i] = at + i < samples.size() ? samples[at + i] : 0.0f;
        frame->pts = static_cast<int64_t>(at);
        ok = check(avcodec_send_frame(enc, frame), "encode") && write_packets(enc, out, st, pkt);
        av_frame_unref(frame);
    }
    ok = ok && check(avcodec_send_frame(enc, nullptr), "flush") &&
         write_packets(enc, out, st, pkt) && check(av_write_trailer(out), "trailer");
    av_packet_free(&pkt);
    av_frame_free(&frame);
    if (out != nullptr) avio_closep(&out->pb);
    avformat_free_context(out);
    avcodec_free_context(&enc);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <sounds folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::pair<const char*, std::function<Samples()>> sounds[] = {
        {"叮咚", chime}, {"滴滴", beeps}, {"警笛", siren}, {"铃声", ring}};
    for (const auto& [name, make] : sounds) {
        Samples s = make();
        finish(s);
        const std::string path = dir + "/" + name + ".mp3";
        if (!encode(s, path)) return 1;
        std::printf("%s: %.2f s\n", path.c_str(), static_cast<double>(s.size()) / k_rate);
    }
    return 0;
}
