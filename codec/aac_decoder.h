#pragma once
// AAC decoder of the audio codec object (ADTS input), opened by the first
// packet it is given.

#include <neaacdec.h>

#include <cstdint>
#include <vector>

class aac_decoder {
public:
    aac_decoder() = default;
    ~aac_decoder();
    aac_decoder(const aac_decoder&) = delete;
    aac_decoder& operator=(const aac_decoder&) = delete;

    // The packet's frame as mono 16-bit samples and their count, or null when
    // it gave none. The decoder may answer a mono stream as two equal
    // channels (it cannot know in advance whether parametric stereo follows),
    // and callers play mono, so channels are mixed down. A first packet that
    // does not start a stream leaves the decoder closed, to be opened by the
    // next one; so does a first packet that is not ADTS.
    const int16_t* decode(const void* in, int in_length, unsigned long* samples);

private:
    bool open(const void* in, int in_length);

    NeAACDecHandle handle_ = nullptr;
    std::vector<int16_t> mono_;  // grows to the longest frame once
};
