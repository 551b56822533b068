#pragma once
// Turns UTF-8 names into Latin-letter sort keys: each character of the
// reading table becomes its reading (or the initial of it), everything else
// is kept. The tree sort orders Chinese names by these keys.

#include <cstddef>
#include <cstdint>

enum _CODE_TYPE : int32_t {
    CODE_TYPE_UTF8 = 2,  // the only input coding that converts
};

// Result of one conversion: an array of key texts, null until a conversion
// stores one. Allocated by AllocMemory, freed by ReleaseMemory.
struct hz_keys_t {
    char** keys;
};

class hzconvert_t {
public:
    constexpr explicit hzconvert_t(_CODE_TYPE code) : code_(code) {}

    // A name with many "|" words would otherwise ask for a product of
    // alternatives; callers only ever order by the first key.
    static constexpr int k_max_keys = 16;
    // Only this many leading bytes are checked for well-formed UTF-8.
    static constexpr size_t k_utf8_check_bytes = 20;
    // Work buffer for one table entry; entries are at most 29 bytes.
    static constexpr size_t k_reading_buffer = 30;

    // True for a text whose first byte starts a multi-byte character.
    bool IsChineseChar(const char* text) const;

    hz_keys_t* AllocMemory() const;
    // Keys of text into holder; 0 (holder left empty) unless the code type
    // is UTF-8.
    int CellConvertHZToPY_UTF(const char* text, hz_keys_t* holder) const;
    // Frees the first count keys, the array and the holder itself.
    void ReleaseMemory(hz_keys_t* holder, int count) const;

    // Keys of text: initials of first readings, spaces dropped, every "|"
    // word split into its single-character alternatives (branch 0 first,
    // duplicates removed, at most k_max_keys). Returns the number stored.
    int hz2py(const char* text, hz_keys_t* holder) const;

    // Well-formedness of the first k_utf8_check_bytes bytes; a sequence cut
    // off by that limit passes.
    static bool is_utf8_string(const char* text);

    // Converts in into out (out_size bytes, zeroed by the caller, which also
    // terminates the result). Stops at the first malformed lead byte, at a
    // sequence cut off by the end of the text, or when the next piece would
    // leave no room for the terminator. Returns the bytes written.
    static size_t utf8_to_pinyin(const char* in, char* out, size_t out_size, int first_letters,
                                 int all_readings, int separate, int fullwidth);

    // Writes keys[index...] for words[depth...] appended to prefix (whose
    // first length bytes are set), in depth-first order with branch 0 first,
    // and stops once key_limit keys exist. Every key has room for the
    // prefix plus all words. Returns the next free key index.
    static int Recursive(int depth, char* prefix, int word_count, char** words,
                         const int* bar_counts, int length, char** keys, int index, int key_limit);

private:
    _CODE_TYPE code_;
};

// The converter the tree sort uses; it holds nothing but its code type, so
// any thread may use it.
extern const hzconvert_t g_hzconvert;
