/*
 * Builds the tone message as a list of 16-bit entries and turns it into samples on demand.
 * audp_set_data rebuilds the list in wire order through audp_put_header, the sync entry and
 * audp_put_byte. audp_read renders the whole list on the first read that finds no samples, then
 * copies out from read_position. Both set_data and render drop earlier samples first.
 */
#include "audp.h"

#include <algorithm>
#include <cstring>

#include "crc8.h"
#include "dtmf.h"
#include "wave_limits.h"

namespace {

void append(_audp_speaker* obj, uint16_t entry) {
    if (obj->symbol_count < k_audp_max_entries) obj->symbols[obj->symbol_count++] = entry;
}

void drop_samples(_audp_speaker* obj) {
    delete[] obj->samples;
    obj->samples = nullptr;
    obj->sample_count = 0;
    obj->read_position = 0;
}

// Counts start, four header, sync and end entries, plus the length, CRC and data bytes at two
// entries each when the code is on. With CRC and code on, 252 bytes need 1+4+1+2·254+1 = 515
// entries, over 512, so 250 is the longest such text.
int entries_needed(uint32_t mode, int length) {
    const bool coded = mode & k_dtmf_conv_flag;
    const bool crc = mode & k_dtmf_crc_flag;
    const int per_byte = coded ? 2 : 1;
    return 1 + 4 + 1 + per_byte * (1 + (crc ? 1 : 0) + length) + 1;
}

}  // namespace

_audp_speaker* audp_create(uint32_t mode) {
    auto* obj = new _audp_speaker{};
    obj->mode = mode;
    return obj;
}

void audp_put_header(_audp_speaker* obj) {
    append(obj, k_dtmf_entry_start);
    const uint32_t low = obj->mode & 0xFF;
    // Mode 0x144 has low byte 0x44, sent two bits at a time from the bottom: header values 0, 1,
    // 0, 1.
    for (int i = 0; i < 4; ++i) append(obj, k_dtmf_entry_header | ((low >> (2 * i)) & 3u));
}

// Both state bits restart at zero for each byte. Bits go in most significant first, and each
// yields the pair (u^s1^s2, u^s2), so the first pair ends at the top. 0x80 gives 11, 10, 11 then
// zeros: 0xEC00, appended as 0x00 then 0xEC.
uint16_t audp_conv_encode(uint8_t byte) {
    uint16_t result = 0;
    unsigned s1 = 0;
    unsigned s2 = 0;
    for (int b = 7; b >= 0; --b) {
        const unsigned u = (byte >> b) & 1u;
        const unsigned first = u ^ s1 ^ s2;
        const unsigned second = u ^ s2;
        result = static_cast<uint16_t>((result << 2) | (first << 1) | second);
        s2 = s1;
        s1 = u;
    }
    return result;
}

void audp_put_byte(_audp_speaker* obj, uint8_t byte) {
    if (obj->mode & k_dtmf_conv_flag) {
        const uint16_t word = audp_conv_encode(byte);
        append(obj, word & 0xFF);
        append(obj, word >> 8);
    } else {
        append(obj, byte);
    }
}

int audp_set_data(_audp_speaker* obj, const uint8_t* bytes, int length) {
    if (obj == nullptr || length < 0 || (bytes == nullptr && length > 0)) return -1;
    // Refused before anything changes, so a failed call keeps the old message and samples.
    if (length > k_wave_text_max || entries_needed(obj->mode, length) > k_audp_max_entries)
        return -1;
    drop_samples(obj);
    obj->symbol_count = 0;
    audp_put_header(obj);
    // The sync byte is one entry even with the code on, since it skips audp_put_byte.
    append(obj, k_audp_sync);
    audp_put_byte(obj, static_cast<uint8_t>(length & 0xFF));
    if (obj->mode & k_dtmf_crc_flag)
        audp_put_byte(obj, audp_crc8(bytes, static_cast<size_t>(length)));
    for (int i = 0; i < length; ++i) audp_put_byte(obj, bytes[i]);
    append(obj, k_dtmf_entry_end);
    obj->render_position = 0;
    return 0;
}

int audp_render(_audp_speaker* obj) {
    drop_samples(obj);
    const int per_symbol = dtmf_symbol_samples(obj->mode);
    // Eight symbols per entry plus 16 spare entries: more than any data
    // mode makes of one byte.
    const int capacity = per_symbol * (obj->symbol_count + 16) * 8;
    // A duration or rate index outside the tables gives 0 samples per symbol: nothing is
    // allocated, and every later read renders again and returns 0.
    if (capacity <= 0) return 0;
    obj->samples = new int16_t[static_cast<size_t>(capacity)];
    obj->sample_count = dtmf_gen_symbols(obj->mode, obj->symbols, obj->symbol_count,
                                         &obj->render_position, obj->samples, capacity);
    return obj->sample_count;
}

int audp_read(_audp_speaker* obj, int16_t* out, int n) {
    if (obj == nullptr || out == nullptr || n <= 0) return 0;
    if (obj->samples == nullptr) audp_render(obj);
    const int copy = std::min(n, obj->sample_count - obj->read_position);
    if (copy <= 0) return 0;
    std::memcpy(out, obj->samples + obj->read_position, static_cast<size_t>(copy) * 2);
    obj->read_position += copy;
    return copy;
}

int audp_rewind(_audp_speaker* obj) {
    if (obj == nullptr) return -1;
    obj->read_position = 0;
    // The rendered samples are kept, so the next read replays them from the start.
    obj->render_position = 0;
    return 0;
}

void audp_destroy(_audp_speaker* obj) {
    if (obj == nullptr) return;
    delete[] obj->samples;
    delete obj;
}
