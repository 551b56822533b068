#include "codec/aac_decoder.h"

#include "codec/aac_adts.h"

namespace {

bool starts_adts(const void* in, int in_length) {
    const unsigned char* b = static_cast<const unsigned char*>(in);
    return in_length >= k_adts_header_size && b[0] == 0xFF && (b[1] & 0xF6) == 0xF0;
}

}  // namespace

aac_decoder::~aac_decoder() {
    if (handle_) NeAACDecClose(handle_);
}

bool aac_decoder::open(const void* in, int in_length) {
    // The decoder takes a first packet without a sync word for raw AAC of a
    // default format and would then refuse the real stream for good.
    if (!starts_adts(in, in_length)) return false;
    handle_ = NeAACDecOpen();
    if (!handle_) return false;
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(handle_);
    // Voice streams at 8 or 16 kHz must not be taken for implicit SBR, which
    // would double the output rate.
    config->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(handle_, config);
    unsigned long rate = 0;
    unsigned char channels = 0;
    // The decoder reads its input but its interface is not const.
    unsigned char* bytes = static_cast<unsigned char*>(const_cast<void*>(in));
    if (NeAACDecInit(handle_, bytes, static_cast<unsigned long>(in_length), &rate, &channels) < 0) {
        NeAACDecClose(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

const int16_t* aac_decoder::decode(const void* in, int in_length, unsigned long* samples) {
    *samples = 0;
    if (!handle_ && !open(in, in_length)) return nullptr;
    NeAACDecFrameInfo info{};
    unsigned char* bytes = static_cast<unsigned char*>(const_cast<void*>(in));
    void* pcm = NeAACDecDecode(handle_, &info, bytes, static_cast<unsigned long>(in_length));
    if (!pcm || info.error != 0 || info.samples == 0 || info.channels == 0) return nullptr;
    const int16_t* all = static_cast<const int16_t*>(pcm);
    if (info.channels == 1) {
        *samples = info.samples;
        return all;
    }
    const unsigned long frames = info.samples / info.channels;
    if (mono_.size() < frames) mono_.resize(frames);
    for (unsigned long i = 0; i < frames; ++i) {
        int sum = 0;
        for (unsigned c = 0; c < info.channels; ++c) sum += all[i * info.channels + c];
        mono_[i] = static_cast<int16_t>(sum / static_cast<int>(info.channels));
    }
    *samples = frames;
    return mono_.data();
}
