// Pinyin keys from arbitrary bytes: the well-formedness check, the
// conversion into a buffer of a fuzzed size, and whole key building.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/hzconvert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const size_t out_size = data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    hzconvert_t::is_utf8_string(text.c_str());

    // Exactly out_size bytes, so a write past the end is caught.
    std::vector<char> out(out_size, 0);
    const size_t n =
        hzconvert_t::utf8_to_pinyin(text.c_str(), out.data(), out.size(), flags & 1,
                                    (flags >> 1) & 1, (flags >> 2) & 3, (flags >> 4) & 1);
    if (out_size ? n >= out_size || out[n] != 0 : n != 0) std::abort();

    hz_keys_t* holder = g_hzconvert.AllocMemory();
    const int count = g_hzconvert.CellConvertHZToPY_UTF(text.c_str(), holder);
    if (count < 0 || count > hzconvert_t::k_max_keys) std::abort();
    for (int i = 0; i < count; ++i) {
        if (!holder->keys[i] || std::strlen(holder->keys[i]) > text.size()) std::abort();
        for (int j = 0; j < i; ++j)
            if (std::strcmp(holder->keys[i], holder->keys[j]) == 0) std::abort();
    }
    g_hzconvert.ReleaseMemory(holder, count);
    return 0;
}
