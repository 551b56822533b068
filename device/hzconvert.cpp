/*
 * Builds sort keys from UTF-8 names in two stages. utf8_to_pinyin walks the text one sequence at a
 * time. It replaces each three-byte character inside the reading table's range with its shaped
 * table entry and copies everything else, through a cursor that keeps room for the terminator.
 * hz2py runs that with initials and first readings only, splits the result at spaces into words,
 * and counts the "|" alternatives in each word. Recursive expands those alternatives into at most
 * k_max_keys concatenated keys, and hz2py drops repeats before handing the array to the holder,
 * which ReleaseMemory frees.
 */
#include "device/hzconvert.h"

#include <cstring>

#include "bas/mem.h"
#include "device/pinyin_table.h"

namespace {

// Sort keys come from display names; anything this long is not a name, and
// the bound keeps every buffer size well inside the allocator's 32-bit sizes.
constexpr size_t k_max_text_bytes = size_t{1} << 20;

// Fullwidth forms map onto ASCII by subtracting the offset: 0xFF01 - 0xFEE0 = 0x21 and 0xFF21 -
// 0xFEE0 = 0x41, so the range lands on 0x21..0x7E.
constexpr unsigned k_fullwidth_first = 0xFF01;
constexpr unsigned k_fullwidth_last = 0xFF5E;
constexpr unsigned k_fullwidth_offset = 0xFEE0;
constexpr unsigned k_ideographic_space = 0x3000;

// Length of the sequence a lead byte starts, or 0 for a byte that cannot
// lead one (a continuation byte, 0xFE, 0xFF).
int sequence_length(unsigned char lead) {
    // Five- and six-byte leads are still given a length here, so the callers step over them as
    // whole sequences.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    if ((lead & 0xFC) == 0xF8) return 5;
    if ((lead & 0xFE) == 0xFC) return 6;
    return 0;
}

bool is_blank(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// The entry reduced as the conversion settings ask, into buf.
size_t shape_reading(const char* entry, char* buf, int first_letters, int all_readings) {
    size_t n = 0;
    // Keeps the first byte of each "|"-separated reading: an entry "abc|def" becomes "a|d".
    if (first_letters == 1) {
        if (entry[0]) buf[n++] = entry[0];
        for (const char* p = entry; *p; ++p) {
            if (*p != '|') continue;
            buf[n++] = '|';
            if (p[1]) buf[n++] = p[1];
        }
    } else {
        n = std::strlen(entry);
        std::memcpy(buf, entry, n);
    }
    buf[n] = 0;
    // With all_readings 0 only the part before the first "|" survives, so "a|d" shrinks to "a" and
    // n is recomputed from the cut.
    if (all_readings == 0) {
        if (char* bar = std::strchr(buf, '|')) {
            *bar = 0;
            n = static_cast<size_t>(bar - buf);
        }
    }
    return n;
}

// Output cursor that never writes the last byte, which stays the caller's
// terminator.
class output_t {
public:
    // A size of 0 leaves no room at all, so every fits() fails and nothing is written.
    output_t(char* out, size_t size) : out_(out), room_(size ? size - 1 : 0) {}
    // used_ never passes room_, because every put is preceded by a fits check, so the subtraction
    // cannot wrap.
    bool fits(size_t n) const { return n <= room_ - used_; }
    void put(const char* p, size_t n) {
        std::memcpy(out_ + used_, p, n);
        used_ += n;
    }
    void put(char c) { out_[used_++] = c; }
    size_t used() const { return used_; }
    char last() const { return used_ ? out_[used_ - 1] : 0; }

private:
    char* out_;
    size_t room_;
    size_t used_ = 0;
};

}  // namespace

bool hzconvert_t::IsChineseChar(const char* text) const {
    // A null text is not Chinese; any lead byte of 0x80 or more counts, whatever script it starts.
    return text && static_cast<unsigned char>(text[0]) >= 0x80;
}

hz_keys_t* hzconvert_t::AllocMemory() const {
    // Zeroed, so keys stays null until a conversion stores an array.
    return static_cast<hz_keys_t*>(mem_zalloc(sizeof(hz_keys_t)));
}

int hzconvert_t::CellConvertHZToPY_UTF(const char* text, hz_keys_t* holder) const {
    // Any other code type leaves holder->keys untouched and reports no keys.
    if (code_ != CODE_TYPE_UTF8) return 0;
    return hz2py(text, holder);
}

void hzconvert_t::ReleaseMemory(hz_keys_t* holder, int count) const {
    if (!holder) return;
    if (holder->keys) {
        for (int i = 0; i < count; ++i) mem_free(holder->keys[i]);
        mem_free(holder->keys);
    }
    mem_free(holder);
}

bool hzconvert_t::is_utf8_string(const char* text) {
    if (!text) return false;
    const size_t n = strnlen(text, k_utf8_check_bytes);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        const int len = sequence_length(s[i]);
        if (len == 0) return false;
        for (int k = 1; k < len; ++k) {
            // A sequence running past the checked prefix passes without its remaining bytes being
            // inspected.
            if (i + k >= n) return true;
            if ((s[i + k] & 0xC0) != 0x80) return false;
        }
        i += static_cast<size_t>(len);
    }
    return true;
}

size_t hzconvert_t::utf8_to_pinyin(const char* in, char* out, size_t out_size, int first_letters,
                                   int all_readings, int separate, int fullwidth) {
    output_t o(out, out_size);
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    for (size_t i = 0; s[i];) {
        const int len = sequence_length(s[i]);
        if (len == 0) break;
        if (len == 1) {
            if (!o.fits(1)) break;
            o.put(static_cast<char>(s[i++]));
            continue;
        }
        bool whole = true;
        // Only checks that no byte of the sequence is the terminator, so a text cut mid-character
        // stops the walk instead of reading beyond its end.
        for (int k = 1; k < len; ++k) whole = whole && s[i + k] != 0;
        if (!whole) break;
        // Two-byte and four- to six-byte characters are copied through unchanged; only three-byte
        // ones can be looked up.
        if (len != 3) {
            if (!o.fits(static_cast<size_t>(len))) break;
            o.put(in + i, static_cast<size_t>(len));
            i += static_cast<size_t>(len);
            continue;
        }
        // Decodes the code point from the low bits: E4 B8 80 gives 4*4096 + 0x38*64 + 0 = 19968.
        const unsigned code = (s[i] & 0x0Fu) * 4096 + (s[i + 1] & 0x3Fu) * 64 + (s[i + 2] & 0x3Fu);
        if (code >= k_pinyin_first_code && code <= k_pinyin_last_code) {
            char reading[k_reading_buffer];
            const size_t n = shape_reading(pinyin_table_entry(code - k_pinyin_first_code), reading,
                                           first_letters, all_readings);
            // A leading space is added only in mode 1, and only when something non-blank precedes;
            // any nonzero separate adds a trailing one.
            const bool space_before = separate == 1 && o.used() != 0 && !is_blank(o.last());
            const bool space_after = separate != 0;
            // The reading and its spaces must all fit, so a piece is never written partially.
            if (!o.fits(n + space_before + space_after)) break;
            if (space_before) o.put(' ');
            o.put(reading, n);
            if (space_after) o.put(' ');
        } else if (fullwidth != 0 && code >= k_fullwidth_first && code <= k_fullwidth_last) {
            if (!o.fits(1)) break;
            o.put(static_cast<char>(code - k_fullwidth_offset));
        } else if (fullwidth != 0 && code == k_ideographic_space) {
            if (!o.fits(1)) break;
            o.put(' ');
        } else {
            if (!o.fits(3)) break;
            o.put(in + i, 3);
        }
        i += 3;
    }
    return o.used();
}

int hzconvert_t::Recursive(int depth, char* prefix, int word_count, char** words,
                           const int* bar_counts, int length, char** keys, int index,
                           int key_limit) {
    // Walked as an odometer over the "|" words rather than by recursion: a
    // long name may hold thousands of words, and only the last few ever
    // change within the first key_limit keys.
    if (depth >= word_count) {
        if (index < key_limit && length > 0)
            std::memcpy(keys[index], prefix, static_cast<size_t>(length));
        // A key slot is consumed only while one is left, so the caller's index never passes
        // key_limit.
        return index < key_limit ? index + 1 : index;
    }
    const int n = word_count - depth;
    // All branches start at 0, which makes the first key use alternative 0 of every word.
    int* branch = static_cast<int*>(mem_zalloc(static_cast<uint32_t>(sizeof(int) * n)));
    while (index < key_limit) {
        char* key = keys[index++];
        if (length > 0) std::memcpy(key, prefix, static_cast<size_t>(length));
        size_t at = static_cast<size_t>(length);
        for (int w = 0; w < n; ++w) {
            const char* word = words[depth + w];
            const size_t word_len = std::strlen(word);
            if (bar_counts[depth + w] == 0) {
                std::memcpy(key + at, word, word_len);
                at += word_len;
            } else if (const size_t pos = 2 * static_cast<size_t>(branch[w]); pos < word_len) {
                key[at++] = word[pos];
            }
        }
        // Advances the last word first, so for bar counts {1,1} the order is 00, 01, 10, 11.
        int w = n - 1;
        for (; w >= 0; --w) {
            if (branch[w] < bar_counts[depth + w]) {
                ++branch[w];
                break;
            }
            branch[w] = 0;
        }
        if (w < 0) break;  // every combination written
    }
    mem_free(branch);
    return index;
}

int hzconvert_t::hz2py(const char* text, hz_keys_t* holder) const {
    if (!text || !holder) return 0;
    const size_t text_len = std::strlen(text);
    if (text_len > k_max_text_bytes) return 0;
    char* copy = static_cast<char*>(mem_zalloc(static_cast<uint32_t>(text_len + 1)));
    std::memcpy(copy, text, text_len);
    if (!is_utf8_string(copy)) {
        mem_free(copy);
        return 0;
    }
    // With initials only the output never outgrows the input; one more byte
    // for the closing space and one for the terminator.
    char* out = static_cast<char*>(mem_zalloc(static_cast<uint32_t>(text_len + 2)));
    // Initials of the first reading only, no spaces inserted and no fullwidth folding; input
    // spaces pass through and become the word separators.
    size_t out_len = utf8_to_pinyin(copy, out, text_len + 1, 1, 0, 0, 0);
    mem_free(copy);
    // An empty result, such as from an empty text, reports no keys and leaves holder->keys null.
    if (out_len == 0) {
        mem_free(out);
        return 0;
    }
    // Guarantees that every word, the last included, ends at a space, so each strchr below finds
    // one and word_count is at least 1.
    if (out[out_len - 1] != ' ') out[out_len++] = ' ';

    int word_count = 0;
    for (size_t i = 0; i < out_len; ++i) word_count += out[i] == ' ';
    char** words =
        static_cast<char**>(mem_zalloc(static_cast<uint32_t>(sizeof(char*) * word_count)));
    int* bars = static_cast<int*>(mem_zalloc(static_cast<uint32_t>(sizeof(int) * word_count)));
    // Starts at the empty product; bar counts 1 and 2 give 1*2 = 2 and then 2*3 = 6 keys.
    int count = 1;
    char* start = out;
    for (int w = 0; w < word_count; ++w) {
        char* space = std::strchr(start, ' ');
        *space = 0;
        words[w] = start;
        for (const char* p = start; *p; ++p) bars[w] += *p == '|';
        // Saturates instead of multiplying out: only the first keys are kept.
        if (count < k_max_keys) count = bars[w] >= k_max_keys ? k_max_keys : count * (bars[w] + 1);
        if (count > k_max_keys) count = k_max_keys;
        start = space + 1;
    }

    const int slots = count;
    char** keys = static_cast<char**>(mem_zalloc(static_cast<uint32_t>(sizeof(char*) * slots)));
    for (int k = 0; k < slots; ++k)
        keys[k] = static_cast<char*>(mem_zalloc(static_cast<uint32_t>(out_len + 1)));
    count = Recursive(0, nullptr, word_count, words, bars, 0, keys, 0, slots);
    mem_free(words);
    mem_free(bars);
    mem_free(out);

    // Later duplicates go; the survivors move up and the freed tail slots
    // stay null, so releasing with the returned count frees every key.
    int kept = 0;
    for (int k = 0; k < slots; ++k) {
        // Slots beyond what Recursive filled are freed along with the repeats.
        bool drop = k >= count;
        for (int j = 0; j < kept && !drop; ++j) drop = std::strcmp(keys[j], keys[k]) == 0;
        char* key = keys[k];
        keys[k] = nullptr;
        if (drop) {
            mem_free(key);
        } else {
            keys[kept++] = key;
        }
    }
    holder->keys = keys;
    return kept;
}
