#pragma once
// The tone encoder: one framed message of multi-tone symbols (start mark,
// four header symbols carrying the mode's low byte, sync byte 0xAA, length,
// CRC-8 when the mode asks for it, data, end mark), rendered whole on the
// first read and then handed out in chunks.

#include <cstdint>
#include <memory>

inline constexpr int k_audp_max_entries = 512;
// The mode the set-up screen plays: 8000 samples per second, 100 ms
// symbols, two tones per symbol, CRC on, no convolutional code.
inline constexpr uint32_t k_audp_setup_mode = 0x144;
inline constexpr uint8_t k_audp_sync = 0xAA;

struct _audp_speaker {
    uint32_t mode;
    uint16_t symbols[k_audp_max_entries];
    int32_t symbol_count;
    int32_t render_position;
    int16_t* samples;  // owned; null until rendered
    int32_t sample_count;
    int32_t read_position;
};

_audp_speaker* audp_create(uint32_t mode);
// 0, or -1 (nothing changed) for a null object or data, or a text longer
// than the encoders take.
int audp_set_data(_audp_speaker* obj, const uint8_t* bytes, int length);
// Copies up to n samples; 0 once the whole message has been handed out.
int audp_read(_audp_speaker* obj, int16_t* out, int n);
int audp_rewind(_audp_speaker* obj);
void audp_destroy(_audp_speaker* obj);

// Pieces of the message, open for tests.
void audp_put_header(_audp_speaker* obj);
void audp_put_byte(_audp_speaker* obj, uint8_t byte);
uint16_t audp_conv_encode(uint8_t byte);
int audp_render(_audp_speaker* obj);

struct audp_deleter {
    void operator()(_audp_speaker* obj) const { audp_destroy(obj); }
};
using audp_ptr = std::unique_ptr<_audp_speaker, audp_deleter>;
