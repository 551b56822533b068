/*
 * Turns message entries into samples. dtmf_gen_symbols walks the list: data entries pass eight
 * bits at a time through a local bit FIFO and become symbols chosen by the data mode in
 * gen_one_symbol. Start, header and end entries use the control mode derived from the same word.
 * Every symbol ends in dtmf_gen_tones, and because the FIFO is local, bits do not carry from one
 * call to the next.
 */
#include "dtmf.h"

#include <cmath>
#include <iterator>

#include "wave_trace.h"

namespace {

// The single-precision value of pi: the tones are computed with it so that
// the samples stay the ones cameras were tuned against.
constexpr double k_pi = 3.1415927410125732;
// Divided by the number of tones a symbol may sound, so four tones at 4096 each sum to at most
// 16384 and stay in int16 range.
constexpr int k_amplitude = 16384;

constexpr int k_durations_ms[] = {0, 40, 50, 80, 100, 125};
constexpr int k_rates[] = {0, 8000, 16000, 32000, 44100};

int data_mode(uint32_t mode) {
    return static_cast<int>(mode & 0xF);
}

uint32_t take(bit_fifo_t* fifo, int n) {
    uint32_t v = 0;  // missing bits read as 0
    bit_fifo_get(fifo, n, &v);
    return v;
}

// On-off modes: tone i for every bit i that is 1, bits taken one at a time.
int gen_on_off(uint32_t mode, bit_fifo_t* fifo, int bits, int divisor, int16_t* out) {
    uint32_t freqs[16] = {};
    dtmf_log("n_n_n<%d>:<< ", bits);
    for (int i = 0; i < bits; ++i) {
        const uint32_t bit = take(fifo, 1);
        dtmf_log("%d", static_cast<int>(bit));
        // Bit i switches on tone i, so mode 7 with byte 0x05 sounds tones 0 and 2 (2030 and 2430
        // Hz) at 16384/8 each.
        if (bit != 0) freqs[i] = dtmf_tone_hz(i);
    }
    dtmf_log("\n");
    return dtmf_gen_tones(mode, freqs, bits, divisor, out);
}

int gen_one_symbol(uint32_t mode, bit_fifo_t* fifo, int16_t* out) {
    switch (data_mode(mode)) {
        case 1: {
            const uint32_t v = take(fifo, 2);
            dtmf_log("1_4_2:<< %x\n", v);
            const uint32_t f = dtmf_tone_hz(static_cast<int>(v));
            return dtmf_gen_tones(mode, &f, 1, 1, out);
        }
        case 2: {
            const uint32_t v = take(fifo, 4);
            dtmf_log("1_16_4:<< %x\n", v);
            const uint32_t f = dtmf_tone_hz(static_cast<int>(v));
            return dtmf_gen_tones(mode, &f, 1, 1, out);
        }
        case 3:
            return gen_on_off(mode, fifo, 2, 2, out);
        case 4: {
            // Byte 0x1B gives 3 and 2, which are tones 3 and 6 (2630 and 3230 Hz), then 1 and 0,
            // which are tones 1 and 4.
            const uint32_t a = take(fifo, 2);
            const uint32_t b = take(fifo, 2);
            dtmf_log("2_8_4:<< %x %x\n", a, b);
            const uint32_t freqs[2] = {dtmf_tone_hz(static_cast<int>(a)),
                                       dtmf_tone_hz(4 + static_cast<int>(b))};
            return dtmf_gen_tones(mode, freqs, 2, 2, out);
        }
        case 5:
            return gen_on_off(mode, fifo, 4, 4, out);
        case 6: {
            uint32_t freqs[4] = {};
            dtmf_log("4_12_8:<< ");
            for (int g = 0; g < 4; ++g) {
                const uint32_t v = take(fifo, 2);
                dtmf_log("%d%d ", static_cast<int>(v & 1), static_cast<int>(v >> 1));
                // Group g picks one of tones 3g to 3g+2, and the value 3 leaves the group silent,
                // so tones 12-15 go unused in this mode.
                if (v < 3) freqs[g] = dtmf_tone_hz(3 * g + static_cast<int>(v));
            }
            dtmf_log("\n");
            return dtmf_gen_tones(mode, freqs, 4, 4, out);
        }
        case 7:
            return gen_on_off(mode, fifo, 8, 8, out);
        case 8:
            return gen_on_off(mode, fifo, 16, 16, out);
        default:
            return -1;
    }
}

}  // namespace

uint32_t dtmf_tone_hz(int k) {
    // Tone 0 is 2030 Hz and tone 15 is 5030 Hz. Any other index gives 0, which dtmf_gen_tones
    // treats as silence.
    return (k >= 0 && k < k_dtmf_tone_count) ? 2030u + 200u * static_cast<uint32_t>(k) : 0u;
}

int dtmf_sample_rate(uint32_t mode) {
    const uint32_t i = (mode >> 8) & 0xF;
    return i < std::size(k_rates) ? k_rates[i] : 0;
}

int dtmf_symbol_samples(uint32_t mode) {
    const uint32_t d = (mode >> 4) & 0xF;
    if (d >= std::size(k_durations_ms)) return 0;
    // Mode 0x144 has rate index 1 and duration index 4: 8000 × 100 / 1000 = 800 samples.
    return dtmf_sample_rate(mode) * k_durations_ms[d] / 1000;
}

uint32_t dtmf_control_mode(uint32_t mode) {
    // Rate bits 8-11 are kept, so 0x144 becomes 0x141.
    return (mode & 0xF00) | 0x41;
}

// Mode 8 takes 16 bits per symbol, so one byte still makes one symbol, with its upper half read as
// zeros.
int dtmf_symbols_per_byte(uint32_t mode) {
    switch (data_mode(mode)) {
        case 1:
        case 3:
            return 4;
        case 2:
        case 4:
        case 5:
            return 2;
        case 6:
        case 7:
        case 8:
            return 1;
        default:
            return 0;
    }
}

int dtmf_gen_tones(uint32_t mode, const uint32_t* freqs, int count, int divisor, int16_t* out) {
    const int n_symbol = dtmf_symbol_samples(mode);
    // At 800 samples, a symbol sounds for 600 and is silent for 200.
    const int n_tone = 3 * n_symbol / 4;
    const double rate = dtmf_sample_rate(mode);
    const int amplitude = divisor != 0 ? k_amplitude / divisor : 0;
    for (int i = 0; i < n_tone; ++i) {
        double sum = 0;
        for (int t = 0; t < count; ++t) {
            if (freqs[t] == 0) continue;
            // The phase restarts at zero for every symbol.
            sum += std::sin(static_cast<double>(2 * i) * k_pi * freqs[t] / rate);
        }
        out[i] = static_cast<int16_t>(static_cast<int>(amplitude * sum));
    }
    for (int i = n_tone; i < n_symbol; ++i) out[i] = 0;
    return n_symbol;
}

int dtmf_gen_data_bits(uint32_t mode, bit_fifo_t* fifo, int16_t* out) {
    int written = 0;
    // A symbol that wants more bits than remain is padded with zeros by take.
    while (!bit_fifo_is_empty(fifo)) {
        const int n = gen_one_symbol(mode, fifo, out + written);
        if (n < 0) {
            // A data mode outside 1-8 is a caller's mistake: drop the bits
            // rather than loop on them.
            bit_fifo_reset(fifo);
            return 0;
        }
        written += n;
    }
    return written;
}

int dtmf_gen_symbols(uint32_t mode, const uint16_t* list, int count, int* position, int16_t* out,
                     int capacity) {
    const uint32_t control = dtmf_control_mode(mode);
    // Checked before each entry is rendered: an entry that does not fit is left for a later call,
    // with *position still on it.
    const int data_need = dtmf_symbols_per_byte(mode) * dtmf_symbol_samples(mode);
    const int control_need = dtmf_symbol_samples(control);
    bit_fifo_t fifo;
    bit_fifo_reset(&fifo);
    int written = 0;
    while (*position < count) {
        const uint16_t entry = list[*position];
        // Control entries are tested for bits 8, 9 and 10 in that order.
        const bool data = entry < 0x100;
        if (written + (data ? data_need : control_need) > capacity) break;
        if (data) {
            bit_fifo_put(&fifo, 8, entry);
            written += dtmf_gen_data_bits(mode, &fifo, out + written);
        } else if (entry & k_dtmf_entry_start) {
            const uint32_t f = k_dtmf_start_mark_hz;
            written += dtmf_gen_tones(control, &f, 1, 1, out + written);
        } else if (entry & k_dtmf_entry_header) {
            bit_fifo_t header;
            bit_fifo_reset(&header);
            // The two header bits become one control-mode symbol (data mode 1), which is one of
            // tones 0-3.
            bit_fifo_put(&header, 2, entry & 3u);
            written += dtmf_gen_data_bits(control, &header, out + written);
        } else if (entry & k_dtmf_entry_end) {
            const uint32_t f = k_dtmf_end_mark_hz;
            written += dtmf_gen_tones(control, &f, 1, 1, out + written);
        }
        // An entry of 0x100 or more with none of the three bits advances without sound.
        ++*position;
    }
    return written;
}
